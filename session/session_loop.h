// The clockwork a session runs on: one wake that any thread may post, one deadline, and
// descriptors watched for input (the device manager's hot-plug notices, the port links'
// folder), all carried out on the owner's thread. The window runs a session on Qt's event
// loop (qt_session_loop.h), orvane-tool on poll(2) (poll_loop.h): the same source switch and
// receive path either way.
//
// Threads: Wake from any thread; everything else, and every handler, on the owner's.
#pragma once

#include <cstdint>
#include <functional>

class SessionLoop {
  public:
    virtual ~SessionLoop() = default;

    // Before anything runs: what a wake and the deadline do. A wake posted before its handler
    // ran shares that run.
    virtual void SetHandlers(std::function<void()> onWake, std::function<void()> onDeadline) = 0;
    // Any thread.
    virtual void Wake() = 0;
    // The deadline handler runs once at or after `monotonicNs` (CLOCK_MONOTONIC); < 0: never.
    // Replaces the deadline set before.
    virtual void SetDeadline(int64_t monotonicNs) = 0;
    // `onReadable` runs whenever `fd` has input, until Unwatch(fd).
    virtual void Watch(int fd, std::function<void()> onReadable) = 0;
    virtual void Unwatch(int fd) = 0;
};
