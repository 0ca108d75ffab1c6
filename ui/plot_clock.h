// The plots' clocks: the history's own (CLOCK_MONOTONIC, which accept times are stamped on)
// and how one of its times becomes a wall-clock time, in UTC and in the local time zone.
// Any thread.
#pragma once

#include <cstdint>

// The history's clock now, in nanoseconds.
int64_t MonotonicNowNs();
// What turns a history time into nanoseconds since 1970 (UTC), as the two clocks stand now.
int64_t RealtimeOffsetNs();
// The local time zone's offset from UTC at `unixNs` (summer time included), in nanoseconds.
int64_t LocalZoneOffsetNs(int64_t unixNs);
