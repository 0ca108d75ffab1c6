// The statistics of a plot's range without Qt: each value held until the next packet for at
// most a second and the last one until the range's end, a lamp's time on and changes, the
// read-outs' lowest, highest and mean as the dashboard writes them, and the copied text.
#include "ui/plot_statistics.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/dash_packet.h"
#include "link/packet_map.h"
#include "ui/plot_signals.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int kValidRx = 2;              // lamp 2: byte 23 bit 2
constexpr int kAnalog1 = kLedCount;      // byte 0
constexpr int kAnalog2 = kLedCount + 1;  // byte 2

struct Sample {
    int64_t atMs;
    bool lampOn;
    uint8_t analog = 0;
    uint8_t battery = 0;
};

std::vector<PacketHistory::Entry> Entries(const std::vector<Sample>& samples) {
    std::vector<PacketHistory::Entry> entries;
    for (const Sample& s : samples) {
        PacketHistory::Entry e{};
        e.packet[kStatusBits] = s.lampOn ? 1 << kValidRx : 0;
        e.packet[0] = s.analog;
        e.packet[kBattery] = s.battery;
        e.timeNs = s.atMs * kMs;
        entries.push_back(e);
    }
    return entries;
}

TEST(PlotStatistics, ValuesHoldUntilTheNextPacketForASecondAtMost) {
    struct Case {
        const char* what;
        std::vector<Sample> samples;
        int64_t endMs;
        int64_t onMs;
        long long changes;
    } cases[] = {
        {"on, off, on: each held to the next", {{0, true}, {300, false}, {500, true}}, 800, 600, 2},
        // Over a silence longer than a second nothing is known.
        {"a silence counts one second", {{0, true}, {4000, true}}, 4000, 1000, 0},
        {"the last holds to the end, a second at most", {{0, false}, {100, true}}, 5000, 1000, 1},
        {"a lamp never on", {{0, false}, {100, false}}, 200, 0, 0},
    };
    for (const Case& c : cases) {
        const auto lanes = PlotStatistics(Entries(c.samples), {kValidRx}, c.endMs * kMs);
        ASSERT_EQ(lanes.size(), 1u);
        EXPECT_EQ(lanes[0].stats.count, static_cast<long long>(c.samples.size())) << c.what;
        EXPECT_EQ(lanes[0].stats.onNs, c.onMs * kMs) << c.what;
        EXPECT_EQ(lanes[0].stats.changes, c.changes) << c.what;
    }
}

TEST(PlotStatistics, ReadOutsAndLampsAsTheWindowShowsAndCopiesThem) {
    // Analog 1 at 10, 20, 60; the battery at raw 195 (12.4 V) and 180 (11.5 V); Valid Rx on
    // for the first 250 ms of a 1 s range.
    const auto view = Entries({{0, true, 10, 195}, {250, false, 20, 180}, {500, false, 60, 180}});
    const auto lanes =
        PlotStatistics(view, {kAnalog1, kPlotBattery, kValidRx, kAnalog2}, 1000 * kMs);
    const int64_t span = 1000 * kMs;

    const LaneStatisticsText analog = FormatLaneStatistics(lanes[0], span);
    EXPECT_EQ(analog.min, "10");
    EXPECT_EQ(analog.max, "60");
    EXPECT_EQ(analog.mean, "30.0");
    EXPECT_EQ(analog.timeOn, "");
    const LaneStatisticsText battery = FormatLaneStatistics(lanes[1], span);
    EXPECT_EQ(battery.min, "11.5");
    EXPECT_EQ(battery.max, "12.4");
    EXPECT_EQ(battery.mean, "11.80");
    const LaneStatisticsText lamp = FormatLaneStatistics(lanes[2], span);
    EXPECT_EQ(lamp.min, "0");
    EXPECT_EQ(lamp.max, "1");
    EXPECT_EQ(lamp.mean, "0.3");
    EXPECT_EQ(lamp.timeOn, "0.3 s (25.0 %)");

    EXPECT_EQ(PlotStatisticsText(lanes, {"Arm", "Battery", "Valid Rx", "Analog 2"}, span,
                                 "12:00:00.000 to 12:00:01.000"),
              "12:00:00.000 to 12:00:01.000\n"
              "Signal\tMin\tMax\tMean\tTime on\n"
              "Arm\t10\t60\t30.0\t\n"
              "Battery\t11.5\t12.4\t11.80\t\n"
              "Valid Rx\t0\t1\t0.3\t0.3 s (25.0 %)\n"
              "Analog 2\t0\t0\t0.0\t\n");

    // No packet in view: the lane is there, its figures empty.
    const auto empty = PlotStatistics({}, {kAnalog1}, span);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].stats.count, 0);
    const LaneStatisticsText none = FormatLaneStatistics(empty[0], span);
    EXPECT_EQ(none.min + none.max + none.mean + none.timeOn, "");
}

}  // namespace
