#include "ui/repaint_pacer.h"

#include <algorithm>

#include "session/user_settings.h"

RepaintPacer::RepaintPacer(int minIntervalMs, std::function<void()> repaint, Clock clock)
    : m_minIntervalNs(int64_t{minIntervalMs} * 1'000'000),
      m_repaint(std::move(repaint)),
      m_clock(clock != nullptr ? clock : &MonotonicNs) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Run(m_dueNs); });
}

void RepaintPacer::Request(int delayMs) {
    const int64_t now = m_clock();
    int64_t due = now + int64_t{delayMs} * 1'000'000;
    if (m_ran) due = std::max(due, m_lastDueNs + m_minIntervalNs);
    if (m_timer.isActive() && due >= m_dueNs) return;  // the pending run serves this one too
    if (due <= now) {
        Run(now);
        return;
    }
    m_dueNs = due;
    // Whole milliseconds, rounded up: the timer never fires before the run is due.
    m_timer.start(static_cast<int>((due - now + 999'999) / 1'000'000));
}

void RepaintPacer::Run(int64_t dueNs) {
    m_timer.stop();
    m_lastDueNs = dueNs;
    m_ran = true;
    m_repaint();
}
