#include "session/poll_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

PollLoop::PollLoop() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollLoop::~PollLoop() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void PollLoop::SetHandlers(std::function<void()> onWake, std::function<void()> onDeadline) {
    m_onWake = std::move(onWake);
    m_onDeadline = std::move(onDeadline);
}

void PollLoop::Wake() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void PollLoop::Watch(int fd, std::function<void()> onReadable) {
    m_watches[fd] = std::move(onReadable);
}

void PollLoop::Run(const std::function<bool()>& done) {
    std::vector<pollfd> fds;
    while (!done()) {
        fds.clear();
        if (m_wakeFd >= 0) fds.push_back({m_wakeFd, POLLIN, 0});
        for (const auto& [fd, handler] : m_watches) fds.push_back({fd, POLLIN, 0});
        int timeoutMs = -1;
        if (m_deadlineNs >= 0) {
            const int64_t waitNs = std::max<int64_t>(0, m_deadlineNs - MonotonicNs());
            timeoutMs = static_cast<int>(
                std::min<int64_t>((waitNs + 999'999) / 1'000'000, 24 * 3600 * 1000));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR) return;
        if (m_deadlineNs >= 0 && MonotonicNs() >= m_deadlineNs) {
            m_deadlineNs = -1;
            if (m_onDeadline) m_onDeadline();
            if (done()) return;
        }
        for (const pollfd& p : fds) {
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
            if (p.fd == m_wakeFd) {
                uint64_t count = 0;
                (void)!::read(m_wakeFd, &count, sizeof count);
                if (m_onWake) m_onWake();
            } else if (const auto it = m_watches.find(p.fd); it != m_watches.end()) {
                // A copy: the handler may end its own watch.
                const std::function<void()> handler = it->second;
                handler();
            }
            if (done()) return;
        }
    }
}
