// The plots' arithmetic without Qt: what a view holds for a window length, what Pause keeps,
// what the cursor reads, how a signal becomes runs of points (gaps, steps, decimation), the
// stored choices and the CSV export.
#include "ui/plot_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "link/voltage_text.h"
#include "ui/plot_axes.h"
#include "ui/plot_choices.h"
#include "ui/plot_csv.h"
#include "ui/plot_signals.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kPacketNs = 13'541'667;  // 26 bytes at 19200 baud
constexpr int kAnalog1 = kLedCount;        // signal 32, byte 0
constexpr int kPort1Y = kLedCount + 8;     // signal 40, byte 18

std::vector<uint8_t> Packet(uint8_t sequence, uint8_t analog1, uint8_t status = 0) {
    std::vector<uint8_t> p(kPacketSize, 0);
    p[0] = analog1;
    p[18] = static_cast<uint8_t>(255 - analog1);
    p[kStatusBits] = status;
    p[kBattery] = 200;
    p[kTeamLow] = 42;
    p[kChannel] = 7;
    p[kSequence] = sequence;
    SealPacket(p.data());
    return p;
}

// A history of `count` packets one packet time apart from `start`; analog 1 is the index
// mod 256.
void Fill(PacketHistory& history, int count, int64_t start = kSecond, int firstIndex = 0) {
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        history.Push(Packet(static_cast<uint8_t>(i), static_cast<uint8_t>(i)).data(),
                     start + i * kPacketNs);
    }
}

TEST(PlotModel, ViewHoldsThePacketsOfTheWindowEndingNow) {
    PacketHistory history;
    Fill(history, 1500);  // 20.3 s of packets
    PlotModel model(history);
    model.SetWindowSeconds(5);
    const int64_t now = kSecond + 1499 * kPacketNs;
    model.Refresh(now);
    ASSERT_FALSE(model.view().empty());
    EXPECT_EQ(model.viewEndNs(), now);
    EXPECT_EQ(model.viewStartNs(), now - 5 * kSecond);
    EXPECT_GE(model.view().front().timeNs, now - 5 * kSecond);
    EXPECT_LT(model.view().front().timeNs - kPacketNs, now - 5 * kSecond);
    EXPECT_EQ(model.view().back().timeNs, now);
    EXPECT_EQ(model.view().size(), 370u);  // 5 s / 13.54 ms, both ends included

    model.SetWindowSeconds(10);
    model.Refresh(now);
    EXPECT_EQ(model.view().size(), 739u);
    model.SetWindowSeconds(1);  // below the selector's range
    EXPECT_EQ(model.windowSeconds(), 5);
    model.SetWindowSeconds(3600);
    EXPECT_EQ(model.windowSeconds(), 600);
    model.Refresh(now);
    EXPECT_EQ(model.view().size(), 1500u);

    // A packet stamped after `now` (accepted while the view was read) waits for the next view.
    model.Refresh(now - kPacketNs / 2);
    EXPECT_EQ(model.view().size(), 1499u);
}

TEST(PlotModel, PauseHoldsTheViewWhileTheHistoryGoesOn) {
    PacketHistory history;
    Fill(history, 800);
    PlotModel model(history);
    model.SetWindowSeconds(5);
    const int64_t frozen = kSecond + 799 * kPacketNs;
    model.Refresh(frozen);
    const std::vector<PacketHistory::Entry> before = model.view();

    model.SetPaused(true);
    Fill(history, 400, kSecond, 800);
    model.Refresh(frozen + 400 * kPacketNs);
    EXPECT_EQ(history.Count(), 1200u);
    EXPECT_EQ(model.viewEndNs(), frozen);
    ASSERT_EQ(model.view().size(), before.size());
    EXPECT_EQ(std::memcmp(model.view().data(), before.data(), before.size() * sizeof before[0]), 0);

    // A longer window while paused reaches back from where the view was frozen.
    model.SetWindowSeconds(10);
    model.Refresh(frozen + 400 * kPacketNs);
    EXPECT_EQ(model.viewEndNs(), frozen);
    EXPECT_EQ(model.view().back().timeNs, frozen);
    EXPECT_EQ(model.view().size(), 739u);

    model.SetPaused(false);
    model.Refresh(frozen + 400 * kPacketNs);
    EXPECT_EQ(model.view().back().timeNs, frozen + 400 * kPacketNs);
}

TEST(PlotModel, CursorReadsThePacketShownAtThatInstant) {
    PacketHistory history;
    Fill(history, 100);
    PlotModel model(history);
    model.SetWindowSeconds(5);
    model.Refresh(kSecond + 99 * kPacketNs);

    struct Case {
        int64_t at;
        int expectedIndex;  // -1: none
    };
    const Case cases[] = {
        {kSecond - 1, -1},                               // before the first packet
        {kSecond, 0},                                    // exactly on one
        {kSecond + 10 * kPacketNs + kPacketNs / 2, 10},  // between two: the earlier one
        {kSecond + 99 * kPacketNs + 3 * kSecond, 99},    // after the last
    };
    for (const Case& c : cases) {
        const PacketHistory::Entry* entry = model.EntryAt(c.at);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(entry, nullptr) << c.at;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.at;
        EXPECT_EQ(PlotValue(entry->packet, kAnalog1), c.expectedIndex);
        EXPECT_EQ(PlotValue(entry->packet, kPort1Y), 255 - c.expectedIndex);
        EXPECT_EQ(PlotValueText(entry->packet, kPort1Y), std::to_string(255 - c.expectedIndex));
    }
}

TEST(PlotSignals, ValuesAreTheDashboardsNumbers) {
    std::vector<uint8_t> p = Packet(1, 127, 0x05);
    p[kTeamHigh] = 0xFA;
    p[kTeamLow] = 0xBC;
    p[kChannel] = 0xC5;
    for (int raw : {0, 1, 155, 156, 255}) {
        p[kBattery] = static_cast<uint8_t>(raw);
        char text[kVoltageTextSize];
        FormatVoltage(p[kBattery], text);
        EXPECT_EQ(PlotValueText(p.data(), kPlotBattery), text);
        EXPECT_DOUBLE_EQ(PlotValue(p.data(), kPlotBattery), std::stod(text));
    }
    EXPECT_EQ(PlotValue(p.data(), 0), 1);  // Tether Detect
    EXPECT_EQ(PlotValue(p.data(), 1), 0);
    EXPECT_EQ(PlotValue(p.data(), 2), 1);
    EXPECT_EQ(PlotValue(p.data(), kAnalog1), 127);
    EXPECT_EQ(PlotValue(p.data(), kPlotTeam), 2748);
    EXPECT_EQ(PlotValue(p.data(), kPlotChannel), 5);
    EXPECT_TRUE(IsStepSignal(0));
    EXPECT_TRUE(IsStepSignal(kPlotTeam));
    EXPECT_FALSE(IsStepSignal(kAnalog1));
    EXPECT_FALSE(IsStepSignal(kPlotBattery));
}

std::vector<std::vector<PlotModel::Point>> Runs(const PlotModel::Series& series) {
    std::vector<std::vector<PlotModel::Point>> runs;
    for (std::size_t r = 0; r < series.runStarts.size(); ++r) {
        const std::size_t end =
            r + 1 < series.runStarts.size() ? series.runStarts[r + 1] : series.points.size();
        runs.emplace_back(series.points.begin() + static_cast<long>(series.runStarts[r]),
                          series.points.begin() + static_cast<long>(end));
    }
    return runs;
}

TEST(PlotModel, LinesBreakWhereTheLinkLostPackets) {
    NullSink sink;
    DashLink link(sink);
    PacketHistory history;
    link.SetPacketHistory(&history);
    link.Init();
    // Sequence 0..9, then 13..19: three packets lost on the line (acceptance drops 13, which
    // breaks the sequence, and takes 14 on); then, after a 2 s silence, 20..24, whose
    // sequence follows but whose time does not.
    int64_t t = kSecond;
    const auto feed = [&](int sequence) {
        const std::vector<uint8_t> p = Packet(static_cast<uint8_t>(sequence), 100);
        link.SetReceiveTime(t);
        link.RxProcessPacket(p.data(), kPacketSize);
        t += kPacketNs;
    };
    for (int s = 0; s < 10; ++s) feed(s);
    t += 3 * kPacketNs;
    for (int s = 13; s < 20; ++s) feed(s);
    t += 2 * kSecond;
    for (int s = 20; s < 25; ++s) feed(s);
    ASSERT_EQ(history.Count(), 21u);

    PlotModel model(history);
    model.SetWindowSeconds(5);
    model.Refresh(t);
    PlotModel::Series series;
    model.BuildSeries(kAnalog1, 5000, series);  // a millisecond per pixel: no decimation
    const auto runs = Runs(series);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 10u);
    EXPECT_EQ(runs[1].size(), 6u);
    EXPECT_EQ(runs[2].size(), 5u);
    // The first run ends at packet 9 and the second starts at packet 14: nothing is drawn
    // across the lost packets.
    EXPECT_NEAR(runs[1].front().x - runs[0].back().x, 5 * kPacketNs / 1e6, 1e-6);
}

TEST(PlotModel, StepSignalsHoldTheirValueUntilTheNextPacket) {
    PacketHistory history;
    const uint8_t states[] = {0, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        history.Push(Packet(static_cast<uint8_t>(i), 0, states[i]).data(), kSecond + i * kSecond);
    }
    PlotModel model(history);
    model.SetWindowSeconds(5);
    model.Refresh(kSecond + 5 * kSecond);  // the view starts at the first packet
    PlotModel::Series led;
    model.BuildSeries(0, 500, led);  // 100 pixels per packet
    const std::vector<std::pair<double, double>> expected = {{0, 0},   {100, 0}, {200, 0}, {200, 1},
                                                             {300, 1}, {400, 1}, {400, 0}};
    ASSERT_EQ(led.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(led.points[i].x, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(led.points[i].value, expected[i].second) << i;
    }
}

TEST(PlotModel, ManyPacketsPerPixelKeepTheirExtremes) {
    PacketHistory history;
    // 60 s at line rate on a 100-pixel plot: about 44 packets per column. Analog 1 is a
    // sawtooth over 0..255 with one spike to 255 and one dip to 0 inside column 50.
    const int count = 4431;
    for (int i = 0; i < count; ++i) {
        uint8_t value = static_cast<uint8_t>(100 + i % 50);
        if (i == 2230) value = 255;
        if (i == 2240) value = 0;
        history.Push(Packet(static_cast<uint8_t>(i), value).data(), kSecond + i * kPacketNs);
    }
    PlotModel model(history);
    model.SetWindowSeconds(60);
    model.Refresh(kSecond + 60 * kSecond);
    PlotModel::Series series;
    model.BuildSeries(kAnalog1, 100, series);
    ASSERT_EQ(series.runStarts.size(), 1u);
    EXPECT_EQ(series.lo, 0);
    EXPECT_EQ(series.hi, 255);
    EXPECT_LE(series.points.size(), 4u * 101);
    std::vector<int> perColumn(101, 0);
    double lo = 1e9, hi = -1e9;
    for (const PlotModel::Point& p : series.points) {
        ++perColumn[static_cast<int>(p.x)];
        if (static_cast<int>(p.x) == 50) {
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
        }
    }
    for (int n : perColumn) EXPECT_LE(n, 4);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
    for (std::size_t i = 1; i < series.points.size(); ++i)
        EXPECT_LE(series.points[i - 1].x, series.points[i].x) << "points in time order";
}

TEST(PlotAxes, AutomaticRangesAndTicks) {
    const ValueAxis led = AutoValueAxis(true, 0, 0);
    EXPECT_LT(led.lo, 0);
    EXPECT_GT(led.hi, 1);
    const ValueAxis flat = AutoValueAxis(false, 127, 127);
    EXPECT_LT(flat.lo, 127);
    EXPECT_GT(flat.hi, 127);
    EXPECT_NEAR((flat.lo + flat.hi) / 2, 127, 1e-9);
    const ValueAxis wide = AutoValueAxis(false, 0, 255);
    EXPECT_LT(wide.lo, 0);
    EXPECT_GT(wide.hi, 255);
    EXPECT_EQ(ValueTicks({0, 255}, 6), (std::vector<double>{0, 50, 100, 150, 200, 250}));
    EXPECT_EQ(ValueTicks({-0.1, 1.1}, 3), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(TimeTickSeconds(60, 8), 10);
    EXPECT_EQ(TimeTickSeconds(600, 8), 120);
    EXPECT_EQ(TimeTickSeconds(5, 8), 1);
    EXPECT_EQ(TimeTickLabel(0), "0");
    EXPECT_EQ(TimeTickLabel(30), "-30 s");
    EXPECT_EQ(TimeTickLabel(60), "-60 s");
    EXPECT_EQ(TimeTickLabel(240), "-4 min");
}

TEST(PlotChoices, RoundTripThroughTheirText) {
    PlotChoices shared;
    shared.signalIds = {kPort1Y, kAnalog1, kPlotBattery};
    shared.windowSeconds = 600;
    shared.stacked = false;
    shared.autoY = false;
    shared.yMin = -0.5;
    shared.yMax = 12.25;
    EXPECT_EQ(FormatPlotChoices(shared), "signals=40,32,45;window=600;layout=shared;y=-0.5:12.25");
    const std::vector<PlotChoices> plots = {shared, PlotChoices{}};
    const std::string text = FormatPlotList(plots);
    EXPECT_EQ(text,
              "signals=40,32,45;window=600;layout=shared;y=-0.5:12.25|"
              "signals=;window=60;layout=stacked;y=auto");
    EXPECT_EQ(ParsePlotList(text), plots);
    EXPECT_TRUE(ParsePlotList("").empty());

    std::string many;
    for (int i = 0; i < 1000; ++i) many += "signals=32;window=60|";
    EXPECT_EQ(ParsePlotList(many).size(), kMaxRestoredPlots);
}

TEST(PlotChoices, ReadingKeepsDefaultsForWhatItCannotUse) {
    struct Case {
        const char* text;
        std::vector<int> signalIds;
        int windowSeconds;
        bool autoY;
    };
    const Case cases[] = {
        {"signals=3,x,48,-1,3,47", {3, 47}, 60, true},  // junk, out of range, repeated
        {"window=45", {}, 30, true},                    // the nearest the selector offers
        {"window=100000", {}, 600, true},
        {"y=10:5", {}, 60, true},  // an empty range
        {"y=nan:5", {}, 60, true},
        {"y=-inf:inf", {}, 60, true},
        {"y=0:1e3;colour=red;layout=sideways", {}, 60, false},
        {"garbage", {}, 60, true},
    };
    for (const Case& c : cases) {
        const PlotChoices choices = ParsePlotChoices(c.text);
        EXPECT_EQ(choices.signalIds, c.signalIds) << c.text;
        EXPECT_EQ(choices.windowSeconds, c.windowSeconds) << c.text;
        EXPECT_EQ(choices.autoY, c.autoY) << c.text;
        EXPECT_TRUE(choices.stacked) << c.text;
    }
    EXPECT_EQ(ParsePlotChoices("y=0:1e3").yMax, 1000);
}

TEST(PlotCsv, DecodeColumnsForTheChosenSignals) {
    std::vector<PacketHistory::Entry> entries(3);
    const uint8_t analog[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> p = Packet(static_cast<uint8_t>(254 + i), analog[i], 0x04);
        std::memcpy(entries[i].packet, p.data(), kPacketSize);
        entries[i].timeNs = 5 * kSecond + i * kPacketNs;
    }
    // 2024-05-01T12:34:56.789Z is 1714566896.789 s after 1970.
    const int64_t offset = 1'714'566'896'789'000'000 - 5 * kSecond;
    const std::string csv = PlotCsv(entries, {kPort1Y, 2, kPlotBattery, kAnalog1}, offset);
    EXPECT_EQ(csv,
              "time,utc,sequence,battery_volts,Valid Rx,Analog 1,Port 1 Y-axis\n"
              "0.000000000,2024-05-01T12:34:56.789000000Z,254,12.7,1,10,245\n"
              "0.013541667,2024-05-01T12:34:56.802541667Z,255,12.7,1,20,235\n"
              "0.027083334,2024-05-01T12:34:56.816083334Z,0,12.7,1,30,225\n");
    EXPECT_EQ(PlotCsv({}, {kPlotTeam, kPlotChannel}, 0), "time,utc,sequence,team,channel\n");
}

}  // namespace
