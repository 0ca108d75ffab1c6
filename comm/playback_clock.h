// The arithmetic of a recording's clock against the steady (monotonic) clock it is played on:
// where playing has got to, and when it reaches a moment. Held within int64_t for any times a
// capture may carry (up to the end of the range) and any speed, so a recording with absurd
// time stamps plays on a clamped clock instead of wrapping. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <limits>

// A steady time that never comes: the moment lies beyond the range.
inline constexpr int64_t kNeverNs = std::numeric_limits<int64_t>::max();

// Where playing from `fromNs` (the recording's clock) since steady time `sinceNs` at `speed`
// (> 0) stands at steady time `nowNs`: no earlier than `fromNs`, no later than `lastNs`.
int64_t PlayedTo(int64_t fromNs, int64_t sinceNs, double speed, int64_t nowNs, int64_t lastNs);

// The steady time at which playing from `fromNs` since `sinceNs` at `speed` (> 0) reaches
// `targetNs`: `sinceNs` for a moment already passed, kNeverNs for one beyond the range.
int64_t SteadyTimeAt(int64_t fromNs, int64_t sinceNs, double speed, int64_t targetNs);
