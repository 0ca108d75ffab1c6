#include "session/session_status.h"

#include <algorithm>

#include "base/saturating.h"

SessionStatus::SessionStatus(SourceSwitch& sources, const DashLink& link,
                             const PacketHistory& history)
    : m_sources(sources), m_link(link), m_history(history) {
    sources.Subscribe([this](const SourceEvent& e) {
        using Kind = SourceEvent::Kind;
        if (e.kind == Kind::kOpened || e.kind == Kind::kBack || e.kind == Kind::kJumped) {
            Restart(e.clockNs);
        } else if (e.kind == Kind::kClosed && e.source == SourceKind::kRecording) {
            Restart(m_sources.MonotonicNow());
        }
    });
}

void SessionStatus::Restart(int64_t nowNs) {
    m_meter.Start(LinkMeter::Take(m_link, nowNs));
    m_meterDueNs = SaturatingAdd(nowNs, kSecondNs);
}

std::string SessionStatus::Refresh(bool stale, const std::string& recording, int64_t recordingForNs,
                                   bool busy) {
    const int64_t now = m_sources.Now();
    if (m_sources.StatusEverySecond() || now >= m_meterDueNs) {
        m_meter.Add(LinkMeter::Take(m_link, now));
        m_meterDueNs = SaturatingAdd(now, kSecondNs);
    }
    const bool live =
        busy || m_sources.kind() != SourceKind::kNone || m_sources.reconnectPort() != 0;
    m_dueNs = live && m_sources.StatusEverySecond() ? m_sources.MonotonicNow() + kSecondNs : -1;
    m_framesPerSecond =
        m_sources.streamState() == PortState::kOpen ? FramesInLastSecond(m_history, now) : 0;
    SourceSwitch::Figures figures;
    figures.stale = stale;
    figures.quietForNs =
        SaturatingSub(now, std::max(NewestPacketTimeNs(m_history), m_sources.openedNs()));
    figures.framesPerSecond = m_framesPerSecond;
    figures.damagedLastMinute = m_meter.DamagedLastMinute();
    figures.gapsLastMinute = m_meter.GapsLastMinute();
    figures.recording = recording;
    figures.recordingForNs = recordingForNs;
    return m_sources.StatusText(figures);
}
