#include "ui/repaint_pacer.h"

#include <algorithm>

RepaintPacer::RepaintPacer(int minIntervalMs, std::function<void()> repaint)
    : m_minIntervalMs(minIntervalMs), m_repaint(std::move(repaint)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Run(); });
    m_clock.start();
}

void RepaintPacer::Request(int delayMs) {
    const qint64 now = m_clock.elapsed();
    qint64 due = now + delayMs;
    if (m_ran) due = std::max(due, m_lastRun + m_minIntervalMs);
    if (m_timer.isActive() && due >= m_due) return;  // the pending run serves this one too
    if (due <= now) {
        Run();
        return;
    }
    m_due = due;
    m_timer.start(static_cast<int>(due - now));
}

void RepaintPacer::Run() {
    m_timer.stop();
    m_lastRun = m_clock.elapsed();
    m_ran = true;
    m_repaint();
}
