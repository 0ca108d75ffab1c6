// The CSV export of a plot: the packets of the visible range with the chosen signals, in the
// columns of `orvane-tool decode --csv`. Pure function; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/stream_model.h"

// Columns: time (seconds since the first row's packet, to the nanosecond), utc (the accept
// time in ISO 8601, "2024-05-01T12:34:56.789000000Z"), sequence, then the chosen signals in the
// decode tool's column order and under its names: team, channel, battery_volts, then the 45
// signals under their default labels (LEDs 0/1, analog values 0..255). `realtimeOffsetNs`
// turns an accept time (monotonic clock) into nanoseconds since 1970.
std::string PlotCsv(const std::vector<PacketHistory::Entry>& entries,
                    const std::vector<int>& signalIds, int64_t realtimeOffsetNs);
