#include "session/qt_session_loop.h"

#include <QSocketNotifier>
#include <algorithm>

#include "platform/clock.h"
#include "session/thread_wake.h"

QtSessionLoop::QtSessionLoop(QObject* parent) : QObject(parent) {
    m_wake = std::make_unique<ThreadWake>(
        [this] {
            if (m_onWake) m_onWake();
        },
        this);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_onDeadline) m_onDeadline();
    });
}

QtSessionLoop::~QtSessionLoop() = default;

void QtSessionLoop::SetHandlers(std::function<void()> onWake, std::function<void()> onDeadline) {
    m_onWake = std::move(onWake);
    m_onDeadline = std::move(onDeadline);
}

void QtSessionLoop::Wake() { m_wake->Post(); }

void QtSessionLoop::SetDeadline(int64_t monotonicNs) {
    if (monotonicNs < 0) {
        m_deadline.stop();
        return;
    }
    const int64_t waitNs = std::max<int64_t>(0, monotonicNs - MonotonicNs());
    // QTimer takes an int of milliseconds: a deadline weeks away is looked at again then.
    constexpr int64_t kLongestMs = 24 * 3600 * 1000;
    m_deadline.start(static_cast<int>(std::min(kLongestMs, (waitNs + 999'999) / 1'000'000)));
}

void QtSessionLoop::Watch(int fd, std::function<void()> onReadable) {
    Unwatch(fd);
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this,
            [onReadable = std::move(onReadable)] { onReadable(); });
    m_watches[fd] = std::move(notifier);
}

void QtSessionLoop::Unwatch(int fd) {
    const auto it = m_watches.find(fd);
    if (it == m_watches.end()) return;
    // Its handler may be the caller: the notifier goes once the event loop has left it.
    it->second->setEnabled(false);
    it->second.release()->deleteLater();
    m_watches.erase(it);
}
