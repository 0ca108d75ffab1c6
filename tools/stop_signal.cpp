#include "tools/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The handler can touch nothing else.
std::atomic<bool> s_stop{false};
std::atomic<int> s_wakeFd{-1};

void OnStopSignal(int) {
    s_stop.store(true);
    const int fd = s_wakeFd.load();
    const uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write blocked on a full pty must return
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

const std::atomic<bool>& StopRequested() { return s_stop; }

void SetStopWake(int fd) { s_wakeFd.store(fd); }

void AddNanoseconds(struct timespec* t, int64_t ns) {
    t->tv_nsec += ns % 1000000000;
    t->tv_sec += ns / 1000000000;
    // One carry is enough when both parts are under a second: 0.9 s plus 1200000000 ns makes
    // tv_nsec 1100000000, which becomes 2 s and 100000000 ns.
    if (t->tv_nsec >= 1000000000) {
        t->tv_nsec -= 1000000000;
        ++t->tv_sec;
    }
}

bool SleepUntil(const struct timespec& when) {
    // The deadline is absolute, so going back to sleep after an unrelated signal does not lengthen
    // the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
        if (s_stop.load()) return false;
    }
    return !s_stop.load();
}
