// The two clocks every layer above reads, in nanoseconds: the monotonic one for spacing and
// deadlines, the wall clock for the times users and files see.
#pragma once

#include <time.h>

#include <cstdint>

inline int64_t ClockNs(clockid_t clock) {
    struct timespec t;
    ::clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}
inline int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }
inline int64_t RealtimeNs() { return ClockNs(CLOCK_REALTIME); }
