#include "ui/plot_clock.h"

#include <time.h>

namespace {

int64_t ClockNow(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int64_t MonotonicNowNs() { return ClockNow(CLOCK_MONOTONIC); }

int64_t RealtimeOffsetNs() { return ClockNow(CLOCK_REALTIME) - ClockNow(CLOCK_MONOTONIC); }

int64_t LocalZoneOffsetNs(int64_t unixNs) {
    const time_t seconds = static_cast<time_t>(unixNs / 1'000'000'000);
    tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return 0;
    return int64_t{parts.tm_gmtoff} * 1'000'000'000;
}
