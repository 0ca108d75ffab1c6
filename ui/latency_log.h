// Frame-to-lamp latency probe. In a build with ORVANE_LATENCY, each paint whose LED states or
// look differ from the last logged ones appends "<CLOCK_MONOTONIC ns> <LED mask in hex> <1 when
// the lit lamps are drawn live, 0 when dimmed>" to the file named by ORVANE_LATENCY_LOG;
// otherwise it compiles to nothing. Window's thread only.
#pragma once

#include <cstdint>

#ifdef ORVANE_LATENCY
void LatencyLogPaint(uint32_t ledMask, bool live);
#else
inline void LatencyLogPaint(uint32_t, bool) {}
#endif
