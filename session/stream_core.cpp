#include "session/stream_core.h"

StreamCore::StreamCore() : m_link(m_display) {
    m_receive =
        std::make_unique<ReceivePath>(m_link, m_display, m_history, [this] { m_loop.Wake(); });
    m_sources = std::make_unique<SourceSwitch>(*m_receive, m_loop);
    m_loop.SetHandlers(
        [this] {
            m_sources->OnWake();
            if (m_onWake) m_onWake();
            Schedule();
        },
        [this] {
            const int64_t now = m_sources->MonotonicNow();
            m_sources->OnClock(now);
            if (m_onClock) m_onClock(now);
            Schedule();
        });
}

StreamCore::~StreamCore() { m_sources->Shutdown(); }

void StreamCore::SetClockPart(std::function<int64_t()> nextDeadline,
                              std::function<void(int64_t)> onClock) {
    m_nextDeadline = std::move(nextDeadline);
    m_onClock = std::move(onClock);
}

void StreamCore::Schedule() {
    int64_t due = m_sources->NextDeadline();
    const int64_t part = m_nextDeadline ? m_nextDeadline() : -1;
    if (part >= 0 && (due < 0 || part < due)) due = part;
    m_loop.SetDeadline(due);
}

void StreamCore::Run(const std::function<bool()>& done) {
    Schedule();
    m_loop.Run(done);
}
