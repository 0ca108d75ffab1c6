#include "ui/plot_clock.h"

#include <time.h>

#include "session/user_settings.h"

int64_t MonotonicNowNs() { return MonotonicNs(); }

int64_t RealtimeOffsetNs() { return ClockNs(CLOCK_REALTIME) - MonotonicNs(); }

int64_t LocalZoneOffsetNs(int64_t unixNs) {
    const time_t seconds = static_cast<time_t>(unixNs / 1'000'000'000);
    tm parts{};
    // A time that cannot be converted is treated as UTC.
    if (localtime_r(&seconds, &parts) == nullptr) return 0;
    return int64_t{parts.tm_gmtoff} * 1'000'000'000;
}
