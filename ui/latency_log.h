// Frame-to-lamp latency probe. In a build with ORVANE_LATENCY, each paint whose LED states
// differ from the last logged ones appends "<CLOCK_MONOTONIC ns> <LED mask in hex>" to the
// file named by ORVANE_LATENCY_LOG; otherwise it compiles to nothing. Window's thread only.
#pragma once

#include <cstdint>

#ifdef ORVANE_LATENCY
void LatencyLogPaint(uint32_t ledMask);
#else
inline void LatencyLogPaint(uint32_t) {}
#endif
