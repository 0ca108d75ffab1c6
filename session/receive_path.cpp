#include "session/receive_path.h"

#include <algorithm>

ReceivePath::ReceivePath(DashLink& link, DisplayState& display, PacketHistory& history,
                         std::function<void()> wake)
    : m_link(link), m_display(display), m_history(history), m_wake(std::move(wake)) {
    m_link.SetPacketHistory(&m_history);
}

void ReceivePath::OnRead(const SourceRead& read) {
    bool changed = false;
    bool wake = false;
    {
        MutexLock lock(m_mutex);
        for (ReadTap* tap : m_taps) tap->OnRead(read);
        const uint64_t before = m_history.Count();
        m_link.NoteRead(read.count);
        m_link.SetReceiveTime(read.monotonicNs);
        m_display.BeginRead(read.unixTimeNs);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
        changed = m_display.EndRead();
        if (m_history.Count() != before) {
            const bool fresh = NewContentSince(before);
            const bool packetNotice =
                (m_anyPacket.exchange(false) || fresh) && m_packetNotice.exchange(false);
            const bool liveNotice = m_liveNotice.exchange(false);
            if (liveNotice) m_liveArrived.store(true);
            wake = liveNotice || packetNotice;
        }
        if (m_readNotice.exchange(false)) wake = true;
    }
    // The wakes go out once the receive lock is free: the owner takes it as it wakes, and
    // would otherwise wait for this thread at once.
    const bool woken = changed && m_display.AskForLook();
    if (wake && !woken) m_wake();
}

bool ReceivePath::NewContentSince(uint64_t first) {
    bool changed = false;
    PacketHistory::Entry entry;
    for (uint64_t i = first; i < m_history.Count(); ++i) {
        if (!m_history.Read(i, entry)) continue;
        // m_lastContent is stored after the same blanking, so these bytes compare equal whatever
        // the packet carried.
        entry.packet[kSequence] = entry.packet[kCrcLow] = entry.packet[kCrcHigh] = 0;
        if (std::equal(m_lastContent.begin(), m_lastContent.end(), entry.packet)) continue;
        std::copy(entry.packet, entry.packet + kPacketSize, m_lastContent.begin());
        changed = true;
    }
    return changed;
}

void ReceivePath::OnLineErrors(uint32_t flags) {
    {
        MutexLock lock(m_mutex);
        m_link.RxProcessError(flags);
    }
    if (m_readNotice.exchange(false)) m_wake();
}

void ReceivePath::OnJump(const SourceJump& jump) {
    bool changed = false;
    {
        MutexLock lock(m_mutex);
        m_history.Restart();
        PacketHistory::Entry entry;
        for (uint64_t i = jump.from; i < jump.recent.Count(); ++i) {
            if (jump.recent.Read(i, entry)) m_history.Push(entry.packet, entry.timeNs);
        }
        // The packets a jump brings are no news: the next one that differs is.
        if (m_history.Read(m_history.Count() - 1, entry)) {
            entry.packet[kSequence] = entry.packet[kCrcLow] = entry.packet[kCrcHigh] = 0;
            std::copy(entry.packet, entry.packet + kPacketSize, m_lastContent.begin());
        }
        m_display.BeginRead(jump.positionNs);
        m_link.RestoreState(jump.link);
        changed = m_display.EndRead();
        m_jumped = true;
        m_jump = Jump{jump.kind, jump.positionNs, m_jumpsDelivered.load() + 1};
        m_jumpsDelivered.fetch_add(1);
    }
    const bool woken = changed && m_display.AskForLook();
    if (!woken) m_wake();
}

void ReceivePath::Restart(const DashLink::State* link) {
    MutexLock lock(m_mutex);
    m_history.Restart();
    m_jumped = false;
    if (link != nullptr) m_link.RestoreState(*link);
}

void ReceivePath::SaveLink(DashLink::State& state) {
    MutexLock lock(m_mutex);
    m_link.SaveState(state);
}

bool ReceivePath::TakeJump(Jump& jump) {
    MutexLock lock(m_mutex);
    if (!m_jumped) return false;
    m_jumped = false;
    jump = m_jump;
    return true;
}

void ReceivePath::OnStreamRestarted() {
    MutexLock lock(m_mutex);
    m_link.RestartStream();
}

void ReceivePath::OnSourceEnded(const SourceEnd& end) {
    {
        MutexLock lock(m_mutex);
        m_ended = true;
        m_end = end;
    }
    m_wake();
}

void ReceivePath::AddTap(ReadTap* tap) {
    MutexLock lock(m_mutex);
    if (std::find(m_taps.begin(), m_taps.end(), tap) == m_taps.end()) m_taps.push_back(tap);
}

void ReceivePath::RemoveTap(ReadTap* tap) {
    MutexLock lock(m_mutex);
    m_taps.erase(std::remove(m_taps.begin(), m_taps.end(), tap), m_taps.end());
}

void ReceivePath::StreamStarts() {
    MutexLock lock(m_mutex);
    m_link.RestartStream();
}

bool ReceivePath::TakeEnd(SourceEnd& end) {
    MutexLock lock(m_mutex);
    if (!m_ended) return false;
    m_ended = false;
    end = m_end;
    return true;
}
