// The statistics of a plot's visible range: for each plotted signal its lowest, highest and
// mean value over the packets in view, and for a lamp how long it was on (link/
// signal_statistics.h holds the arithmetic the match report shares), as the plot window
// shows them and copies them as text. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/packet_history.h"
#include "link/signal_statistics.h"

struct LaneStatistics {
    int signalId;
    ValueStatistics stats;  // count 0 when no packet is in view
};

// The statistics of each of `signalIds` (a plot's signals, plot_signals.h) over `view` (the
// packets of the range, oldest first), whose range ends at `endNs`.
std::vector<LaneStatistics> PlotStatistics(const std::vector<PacketHistory::Entry>& view,
                                           const std::vector<int>& signalIds, int64_t endNs);

// One lane's figures as the window shows them: min, max and mean as the dashboard writes the
// signal's values (the mean one decimal finer), and a lamp's time on with its share of
// `spanNs`, "12.3 s (20.5 %)"; empty texts without packets, and a time on only for lamps.
struct LaneStatisticsText {
    std::string min, max, mean, timeOn;
};
LaneStatisticsText FormatLaneStatistics(const LaneStatistics& lane, int64_t spanNs);

// The figures as text to paste: a line naming the range (`rangeText`), a header, then one
// tab-separated line per lane under its name (`names`, one per lane).
std::string PlotStatisticsText(const std::vector<LaneStatistics>& lanes,
                               const std::vector<std::string>& names, int64_t spanNs,
                               const std::string& rangeText);
