// The session's clockwork without a window, for orvane-tool: poll(2) on an eventfd for the
// wake, the watched descriptors, and a timeout to the deadline. Run() carries out the
// handlers on the calling thread until its condition holds. Wake is async-signal-safe (one
// write to the eventfd), so a stop signal's handler may wake the loop to look at its
// condition.
#pragma once

#include <functional>
#include <map>

#include "session/session_loop.h"

class PollLoop : public SessionLoop {
  public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    void SetHandlers(std::function<void()> onWake, std::function<void()> onDeadline) override;
    void Wake() override;
    void SetDeadline(int64_t monotonicNs) override { m_deadlineNs = monotonicNs; }
    void Watch(int fd, std::function<void()> onReadable) override;
    void Unwatch(int fd) override { m_watches.erase(fd); }

    // Carries out wakes, the deadline and the watches until `done()` holds; it is asked
    // before each wait and after each handler.
    void Run(const std::function<bool()>& done);
    // The wake's descriptor, for a signal handler to write to; -1 when it could not be made.
    int wakeFd() const { return m_wakeFd; }

  private:
    const int m_wakeFd;
    std::function<void()> m_onWake;
    std::function<void()> m_onDeadline;
    int64_t m_deadlineNs = -1;
    std::map<int, std::function<void()>> m_watches;
};
