#include "ui/plot_statistics.h"

#include <algorithm>

#include "session/stream_model.h"
#include "ui/plot_signals.h"

std::vector<LaneStatistics> PlotStatistics(const std::vector<PacketHistory::Entry>& view,
                                           const std::vector<int>& signalIds, int64_t endNs) {
    // One pass over the packets for all the lanes: the view is refilled at every step of a
    // followed range, and each packet is then read once, not once a lane.
    std::vector<ValueStatisticsBuilder> builders(signalIds.size());
    for (const PacketHistory::Entry& e : view) {
        for (std::size_t i = 0; i < signalIds.size(); ++i)
            builders[i].Add(e.timeNs, PlotValue(e.packet, signalIds[i]));
    }
    const int64_t end = view.empty() ? endNs : std::max(endNs, view.back().timeNs);
    std::vector<LaneStatistics> lanes;
    for (std::size_t i = 0; i < signalIds.size(); ++i)
        lanes.push_back({signalIds[i], builders[i].Finish(end)});
    return lanes;
}

LaneStatisticsText FormatLaneStatistics(const LaneStatistics& lane, int64_t spanNs) {
    const ValueStatistics& s = lane.stats;
    if (s.count == 0) return {};
    const int decimals = lane.signalId == kPlotBattery ? 1 : 0;
    LaneStatisticsText text{DecimalText(s.min, decimals), DecimalText(s.max, decimals),
                            DecimalText(s.Mean(), decimals + 1), ""};
    if (lane.signalId < kLedCount) {
        text.timeOn = DecimalText(static_cast<double>(s.onNs) / 1e9, 1) + " s";
        if (spanNs > 0) {
            text.timeOn +=
                " (" +
                DecimalText(100.0 * static_cast<double>(s.onNs) / static_cast<double>(spanNs), 1) +
                " %)";
        }
    }
    return text;
}

std::string PlotStatisticsText(const std::vector<LaneStatistics>& lanes,
                               const std::vector<std::string>& names, int64_t spanNs,
                               const std::string& rangeText) {
    std::string out = rangeText + "\nSignal\tMin\tMax\tMean\tTime on\n";
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const LaneStatisticsText t = FormatLaneStatistics(lanes[i], spanNs);
        out += (i < names.size() ? names[i] : std::string()) + '\t' + t.min + '\t' + t.max + '\t' +
               t.mean + '\t' + t.timeOn + '\n';
    }
    return out;
}
