/*
 * Turns posts from other threads into handler runs on the event loop, through an eventfd's
 * counter.
 */
#include "session/thread_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

ThreadWake::ThreadWake(std::function<void()> onWake, QObject* parent)
    : QObject(parent), m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_onWake(std::move(onWake)) {
    if (m_fd < 0) return;  // no wake-ups: Post does nothing
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { Woken(); });
}

ThreadWake::~ThreadWake() {
    // Deleted before the close, so the notifier never watches a closed descriptor number.
    delete m_notifier;
    if (m_fd >= 0) ::close(m_fd);
}

void ThreadWake::Post() {
    if (m_fd < 0) return;
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    (void)!::write(m_fd, &one, sizeof one);
}

void ThreadWake::Woken() {
    // Reading resets the counter, so three posts give one run. It precedes the handler, so a post
    // made during the handler causes another.
    uint64_t count = 0;
    (void)!::read(m_fd, &count, sizeof count);
    m_onWake();
}
