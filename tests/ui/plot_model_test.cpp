// The plots' arithmetic without Qt: what a view holds for a window length, what Pause keeps,
// where zooming and panning take the view and how the clock moves it, what the cursor reads,
// how a signal becomes runs of points (gaps, steps, decimation), the axes' ticks and labels,
// the legend's room, the signals' order, colours and search, the stored choices, the CSV
// export and the picture's title.
#include "ui/plot_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "link/voltage_text.h"
#include "ui/plot_axes.h"
#include "ui/plot_choices.h"
#include "ui/plot_csv.h"
#include "ui/plot_navigator.h"
#include "ui/plot_signals.h"
#include "ui/plot_title.h"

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

    model.Freeze();
    Fill(history, 400, kSecond, 800);
    EXPECT_FALSE(model.Refresh(frozen + 400 * kPacketNs)) << "nothing new to draw";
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

    model.Follow();
    EXPECT_TRUE(model.Refresh(frozen + 400 * kPacketNs));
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
}

std::vector<std::string> Labels(const std::vector<TimeTick>& ticks) {
    std::vector<std::string> labels;
    for (const TimeTick& tick : ticks) labels.push_back(tick.label);
    return labels;
}

TEST(PlotAxes, TimeGridFollowingCountsBackFromNow) {
    struct Case {
        int64_t spanNs;
        int64_t stepNs;
        std::vector<std::string> labels;
    };
    const int64_t ms = kSecond / 1000;
    const Case cases[] = {
        {kSecond, 200 * ms, {"0", "-0.2 s", "-0.4 s", "-0.6 s", "-0.8 s", "-1.0 s"}},
        {3 * kSecond / 2,
         200 * ms,
         {"0", "-0.2 s", "-0.4 s", "-0.6 s", "-0.8 s", "-1.0 s", "-1.2 s", "-1.4 s"}},
        {60 * kSecond, 10 * kSecond, {"0", "-10 s", "-20 s", "-30 s", "-40 s", "-50 s", "-60 s"}},
        {600 * kSecond, 120 * kSecond, {"0", "-2 min", "-4 min", "-6 min", "-8 min", "-10 min"}},
    };
    for (const Case& c : cases) {
        const TimeRange range{5000 * kSecond - c.spanNs, 5000 * kSecond};
        EXPECT_EQ(TimeTickStepNs(c.spanNs, 8), c.stepNs) << c.spanNs;
        const std::vector<TimeTick> ticks = RelativeTimeTicks(range, 8);
        EXPECT_EQ(Labels(ticks), c.labels) << c.spanNs;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i].timeNs, range.endNs - static_cast<int64_t>(i) * c.stepNs);
    }
    EXPECT_LE(900 * kSecond / TimeTickStepNs(900 * kSecond, 8), 8);
    EXPECT_LE(40 * 86400 * kSecond / TimeTickStepNs(40 * 86400 * kSecond, 8), 8);
}

TEST(PlotAxes, TimeGridFrozenShowsTheTimeOfDay) {
    // History time 1000 s is 14:34:56 local.
    const int64_t localOffset = (14 * 3600 + 34 * 60 + 56) * kSecond - 1000 * kSecond;
    const int64_t at = 1000 * kSecond;
    struct Case {
        TimeRange range;
        std::vector<std::string> labels;
        int64_t firstNs;
    };
    const Case cases[] = {
        {{at, at + 60 * kSecond},
         {"14:35:00", "14:35:10", "14:35:20", "14:35:30", "14:35:40", "14:35:50"},
         at + 4 * kSecond},
        {{at, at + kSecond},
         {"14:34:56.0", "14:34:56.2", "14:34:56.4", "14:34:56.6", "14:34:56.8", "14:34:57.0"},
         at},
        {{at, at + 600 * kSecond},
         {"14:36", "14:38", "14:40", "14:42", "14:44"},
         at + 64 * kSecond},
        // Just before midnight: the clock turns over to 00:00.
        {{at + (9 * 3600 + 25 * 60 + 4) * kSecond - 20 * kSecond,
          at + (9 * 3600 + 25 * 60 + 4) * kSecond + 20 * kSecond},
         {"23:59:40", "23:59:45", "23:59:50", "23:59:55", "00:00:00", "00:00:05", "00:00:10",
          "00:00:15", "00:00:20"},
         at + (9 * 3600 + 25 * 60 + 4) * kSecond - 20 * kSecond},
    };
    for (const Case& c : cases) {
        const std::vector<TimeTick> ticks = ClockTimeTicks(c.range, localOffset, 8);
        EXPECT_EQ(Labels(ticks), c.labels) << c.range.startNs;
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front().timeNs, c.firstNs);
        for (const TimeTick& tick : ticks) {
            EXPECT_GE(tick.timeNs, c.range.startNs);
            EXPECT_LE(tick.timeNs, c.range.endNs);
        }
    }
    // A time before 1970 still lands on its whole seconds.
    EXPECT_EQ(Labels(ClockTimeTicks({-2500 * kSecond / 1000, 0}, 0, 3)),
              (std::vector<std::string>{"23:59:58", "23:59:59", "00:00:00"}));
}

// Labels placed for lanes stacked as the view stacks them: for every lane height, text height
// and range, each label lies inside its lane and no two share a row, within a lane or across
// the gap between two.
TEST(PlotAxes, ValueLabelsStayInsideTheirLaneAndNeverOverlap) {
    const ValueAxis ranges[] = {{0, 255}, {0, 1}, {-0.05, 1.05}, {12, 13}, {-100, 100}};
    for (int textHeight : {13, 16, 30}) {
        for (int laneHeight = 1; laneHeight <= 240; ++laneHeight) {
            for (const ValueAxis& axis : ranges) {
                std::vector<std::pair<int, int>> spans;  // the rows of every label, all lanes
                for (int lane = 0; lane < 3; ++lane) {
                    const int top = 6 + lane * (laneHeight + 6);
                    const int bottom = top + laneHeight - 1;
                    std::vector<int> rows;
                    for (double v : ValueTicks(axis, std::max(1, laneHeight / 24))) {
                        rows.push_back(static_cast<int>(std::lround(
                            top + (axis.hi - v) / (axis.hi - axis.lo) * (laneHeight - 1))));
                    }
                    for (const PlacedLabel& label :
                         PlaceValueLabels(rows, top, bottom, textHeight)) {
                        ASSERT_LT(label.tick, rows.size());
                        EXPECT_GE(label.top, top);
                        EXPECT_LE(label.top + textHeight - 1, bottom);
                        spans.emplace_back(label.top, label.top + textHeight - 1);
                    }
                }
                std::sort(spans.begin(), spans.end());
                for (std::size_t i = 1; i < spans.size(); ++i) {
                    EXPECT_GT(spans[i].first, spans[i - 1].second)
                        << "lane " << laneHeight << " text " << textHeight << " range " << axis.lo
                        << ".." << axis.hi;
                }
            }
        }
    }
    // The ends of a fixed range sit on the lane's edges: their labels move inside, and one in
    // the middle stays centred on its tick.
    EXPECT_EQ(PlaceValueLabels({100, 50, 0}, 0, 100, 14),
              (std::vector<PlacedLabel>{{2, 0}, {1, 43}, {0, 87}}));
    EXPECT_TRUE(PlaceValueLabels({5}, 0, 10, 14).empty()) << "a lane lower than a label";
}

TEST(PlotAxes, LegendRowsKeepEveryEntryApartAndInside) {
    struct Case {
        std::vector<int> widths;
        int rowWidth;
        int maxRows;
        std::vector<LegendBox> boxes;
    };
    const Case cases[] = {
        {{100, 80}, 400, 3, {{0, 0, 100}, {110, 0, 80}}},                      // one row
        {{100, 200, 150}, 400, 3, {{0, 0, 100}, {110, 0, 200}, {0, 1, 150}}},  // wraps
        {{600, 50}, 400, 3, {{0, 0, 400}, {0, 1, 50}}},                        // cut to the row
        {{300, 300, 300, 300}, 400, 2, {{0, 0, 300}, {0, 1, 300}}},            // rows run out
        {{}, 400, 3, {}},
    };
    for (const Case& c : cases) {
        const std::vector<LegendBox> boxes = LayOutLegend(c.widths, c.rowWidth, 10, c.maxRows);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_LE(LegendRows(boxes), c.maxRows);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_LE(boxes[i].x + boxes[i].width, c.rowWidth);
            if (i > 0 && boxes[i].row == boxes[i - 1].row) {
                EXPECT_GE(boxes[i].x, boxes[i - 1].x + boxes[i - 1].width + 10);
            }
        }
    }
    EXPECT_EQ(LegendRows(LayOutLegend({100, 200, 150}, 400, 10, 3)), 2);
}

// Where the user's moves take the view: the history holds 100 s .. 1000 s, the window is
// 60 s, and each case starts from following.
TEST(PlotNavigator, ZoomAndPanStayInsideTheHistory) {
    const int64_t s = kSecond;
    struct Case {
        const char* what;
        std::function<void(PlotNavigator&)> move;
        TimeRange expected;
    };
    const Case cases[] = {
        {"zoom in around the middle",
         [&](PlotNavigator& n) { n.ZoomAround(970 * s, 0.5); },
         {955 * s, 985 * s}},
        {"zoom in around the right end",
         [&](PlotNavigator& n) { n.ZoomAround(1000 * s, 0.5); },
         {970 * s, 1000 * s}},
        {"zoom in around a third",
         [&](PlotNavigator& n) { n.ZoomAround(960 * s, 0.25); },
         {955 * s, 970 * s}},
        {"zoom in to the least span",
         [&](PlotNavigator& n) { n.ZoomAround(970 * s, 1e-6); },
         {969 * s + s / 2, 970 * s + s / 2}},
        {"zoom out: stops at now",
         [&](PlotNavigator& n) { n.ZoomAround(970 * s, 2); },
         {880 * s, 1000 * s}},
        {"zoom out to the whole history",
         [&](PlotNavigator& n) { n.ZoomAround(970 * s, 100); },
         {100 * s, 1000 * s}},
        {"zoom in, then out again",
         [&](PlotNavigator& n) {
             n.ZoomAround(950 * s, 0.5);
             n.ZoomAround(950 * s, 2);
         },
         {940 * s, 1000 * s}},
        {"pan back", [&](PlotNavigator& n) { n.PanBy(-100 * s); }, {840 * s, 900 * s}},
        {"pan past the oldest packet",
         [&](PlotNavigator& n) { n.PanBy(-10'000 * s); },
         {100 * s, 160 * s}},
        {"pan past now", [&](PlotNavigator& n) { n.PanBy(30 * s); }, {940 * s, 1000 * s}},
        {"zoom in at the oldest packet",
         [&](PlotNavigator& n) {
             n.PanBy(-10'000 * s);
             n.ZoomAround(100 * s, 0.5);
         },
         {100 * s, 130 * s}},
        {"zoom out at the oldest packet: stops there",
         [&](PlotNavigator& n) {
             n.PanBy(-10'000 * s);
             n.ZoomAround(130 * s, 2);
         },
         {100 * s, 220 * s}},
        {"a factor that is no number",
         [&](PlotNavigator& n) { n.ZoomAround(970 * s, NAN); },
         {940 * s, 1000 * s}},
    };
    for (const Case& c : cases) {
        PlotNavigator navigator;
        navigator.SetFollowSpan(60 * s);
        navigator.Update(1000 * s, 100 * s);
        ASSERT_TRUE(navigator.following());
        c.move(navigator);
        EXPECT_EQ(navigator.range(), c.expected)
            << c.what << ": " << navigator.range().startNs / 1e9 << ".."
            << navigator.range().endNs / 1e9;
        EXPECT_FALSE(navigator.following()) << c.what;
        // The next reading of the clock keeps a frozen view where the move left it.
        navigator.Update(1010 * s, 110 * s);
        EXPECT_EQ(navigator.range(), c.expected) << c.what;
    }
}

TEST(PlotNavigator, ZoomKeepsTheTimeUnderThePointer) {
    const int64_t s = kSecond;
    for (double share : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        for (double factor : {0.8, 0.5, 0.1, 1.25, 3.0}) {
            PlotNavigator navigator;
            navigator.SetFollowSpan(60 * s);
            navigator.Update(100'000 * s, 0);
            navigator.PanBy(-50'000 * s);  // far from both ends
            const TimeRange before = navigator.range();
            const int64_t anchor = before.startNs + std::llround(share * before.spanNs());
            navigator.ZoomAround(anchor, factor);
            const TimeRange after = navigator.range();
            EXPECT_NEAR(after.spanNs(), before.spanNs() * factor, 1) << share << " " << factor;
            EXPECT_NEAR(static_cast<double>(anchor - after.startNs) / after.spanNs(), share, 1e-9)
                << share << " " << factor;
        }
    }
}

// "Now" is the clock's: live it runs on; a paused player's stands still; a seek goes back.
TEST(PlotNavigator, FollowsTheClockAndResumesFollowing) {
    const int64_t s = kSecond;
    PlotNavigator navigator;
    navigator.SetFollowSpan(60 * s);
    navigator.Update(1000 * s, 100 * s);
    EXPECT_EQ(navigator.range(), (TimeRange{940 * s, 1000 * s}));
    navigator.Update(1000 * s, 100 * s);  // standing still: the view too
    EXPECT_EQ(navigator.range(), (TimeRange{940 * s, 1000 * s}));
    navigator.Update(400 * s, 100 * s);  // a seek back, following
    EXPECT_EQ(navigator.range(), (TimeRange{340 * s, 400 * s}));
    navigator.Update(1000 * s, 100 * s);

    navigator.PanBy(-500 * s);
    EXPECT_EQ(navigator.range(), (TimeRange{440 * s, 500 * s}));
    navigator.Update(1200 * s, 300 * s);  // the history moves past the frozen view: it stays
    EXPECT_EQ(navigator.range(), (TimeRange{440 * s, 500 * s}));
    navigator.SetFollowSpan(10 * s);  // a new window length, frozen: around the view's end
    EXPECT_EQ(navigator.range(), (TimeRange{490 * s, 500 * s}));
    navigator.Update(800 * s, 300 * s);  // a seek back, frozen: the view goes there
    EXPECT_EQ(navigator.range(), (TimeRange{790 * s, 800 * s}));
    EXPECT_FALSE(navigator.following());

    navigator.Follow();
    EXPECT_TRUE(navigator.following());
    EXPECT_EQ(navigator.range(), (TimeRange{790 * s, 800 * s}));
    navigator.Update(900 * s, 300 * s);
    EXPECT_EQ(navigator.range(), (TimeRange{890 * s, 900 * s}));
    navigator.Freeze();
    navigator.Update(950 * s, 300 * s);
    EXPECT_EQ(navigator.range(), (TimeRange{890 * s, 900 * s}));

    // A short history: zooming out still reaches the window length.
    PlotNavigator young;
    young.SetFollowSpan(60 * s);
    young.Update(1000 * s, 990 * s);
    young.ZoomAround(1000 * s, 10);
    EXPECT_EQ(young.range(), (TimeRange{940 * s, 1000 * s}));
}

TEST(PlotModel, ScrollsBackThroughTheWholeHistory) {
    PacketHistory history;
    const int total = static_cast<int>(PacketHistory::kCapacity) + 1000;  // the ring went round
    Fill(history, total);
    const int64_t now = kSecond + (total - 1) * kPacketNs;
    const int64_t oldest = kSecond + 1000 * kPacketNs;
    PlotModel model(history);
    model.SetWindowSeconds(60);
    ASSERT_TRUE(model.Refresh(now));
    EXPECT_FALSE(model.Refresh(now)) << "a clock standing still shows nothing new";

    model.PanBy(-3600 * kSecond);
    ASSERT_TRUE(model.Refresh(now));
    EXPECT_FALSE(model.following());
    EXPECT_EQ(model.viewStartNs(), oldest);
    EXPECT_EQ(model.view().front().timeNs, oldest);
    EXPECT_EQ(PlotValue(model.view().front().packet, kAnalog1), 1000 % 256);

    model.ZoomAround(model.viewStartNs(), 1000);  // out to the whole history
    model.Refresh(now);
    EXPECT_EQ(model.viewSpanNs(), now - oldest);
    EXPECT_EQ(model.view().size(), PacketHistory::kCapacity);
    PlotModel::Series series;
    model.BuildSeries(kAnalog1, 800, series);
    EXPECT_LE(series.points.size(), 4u * 801);

    model.Follow();
    model.Refresh(now);
    EXPECT_EQ(model.viewStartNs(), now - 60 * kSecond);
    EXPECT_EQ(model.view().back().timeNs, now);
}

TEST(PlotSignals, DashboardOrderHoldsEverySignalOnce) {
    std::set<int> seen(std::begin(kDashboardOrder), std::end(kDashboardOrder));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPlotSignalCount));
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), kPlotSignalCount - 1);
    for (int position = 0; position < kPlotSignalCount; ++position)
        EXPECT_EQ(DashboardPosition(kDashboardOrder[position]), position);
    EXPECT_EQ(DashboardPosition(kPlotSignalCount), -1);
    // The panels as they read: Valid Rx heads the controller, the boxes come last.
    EXPECT_EQ(kDashboardOrder[0], 2);
    EXPECT_EQ(kDashboardOrder[kPlotSignalCount - 3], kPlotChannel);
}

TEST(PlotSignals, EachSignalHasAColourOfItsOwnThatReadsOnBlack) {
    const auto distance = [](PlotRgb a, PlotRgb b) {
        const auto d = [](int x, int y) { return (x - y) * (x - y); };
        return std::sqrt(d(a.r, b.r) + d(a.g, b.g) + d(a.b, b.b));
    };
    for (int i = 0; i < kPlotSignalCount; ++i) {
        const PlotRgb a = SignalColour(kDashboardOrder[i]);
        EXPECT_GE(std::max({a.r, a.g, a.b}), 230) << "bright: " << i;
        EXPECT_GE(a.r + a.g + a.b, 330) << "not a dark blue: " << i;
        for (int j = i + 1; j < kPlotSignalCount; ++j) {
            const PlotRgb b = SignalColour(kDashboardOrder[j]);
            EXPECT_NE(a, b) << i << " " << j;
            // Signals of one panel, which are plotted together most, differ clearly.
            if (j - i < 8) {
                EXPECT_GT(distance(a, b), 50) << i << " " << j;
            }
        }
    }
}

TEST(PlotSignals, SearchMatchesLabelsWithoutCase) {
    struct Case {
        const char* label;
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"Port 1 Y-axis", "", true},
        {"Port 1 Y-axis", "port 1", true},
        {"Port 1 Y-axis", "Y-AXIS", true},
        {"Port 1 Y-axis", "port 2", false},
        {"Battery Voltage (V)", "volt", true},
        {"Arm angle", "armangle", false},
        {"Ölstand Motor", "öLSTAND", true},  // Latin-1
        {"ŁÓDŹ Relay", "łódź", true},        // Latin Extended-A
        {"ДАТЧИК 3", "датчик", true},        // Cyrillic
        {"ΑΙΣΘΗΤΗΡΑΣ", "αισθητηρας", true},  // Greek
        {"Straße", "STRASSE", false},        // no full folding
        {"Grüße", "GRÜẞE", true},            // capital sharp s
        {"a\xff\xfe"
         "b",
         "\xFF\xFE", true},            // stray bytes compare as they are
        {"a\xc3", "\xc3\xa4", false},  // a sequence cut short
    };
    for (const Case& c : cases) EXPECT_EQ(LabelMatches(c.label, c.query), c.matches) << c.query;
}

TEST(PlotSignals, FullRanges) {
    EXPECT_EQ(SignalFullRange(0), (ValueAxis{0, 1}));
    EXPECT_EQ(SignalFullRange(kAnalog1), (ValueAxis{0, 255}));
    EXPECT_EQ(SignalFullRange(kPlotBattery), (ValueAxis{0, 17}));
    EXPECT_EQ(SignalFullRange(kPlotTeam), (ValueAxis{0, 4095}));
    EXPECT_EQ(SignalFullRange(kPlotChannel), (ValueAxis{0, 63}));
}

TEST(PlotChoices, RoundTripThroughTheirText) {
    PlotChoices shared;
    shared.signalIds = {kPort1Y, kAnalog1, kPlotBattery};
    shared.windowSeconds = 600;
    shared.stacked = false;
    shared.sharedY = ValueAxis{-0.5, 12.25};
    shared.laneY = {{kPort1Y, {0, 255}}, {2, {-1, 1000}}};
    EXPECT_EQ(FormatPlotChoices(shared),
              "signals=40,32,45;window=600;layout=shared;y=-0.5:12.25;lanes=2:-1:1000,40:0:255");
    const std::vector<PlotChoices> plots = {shared, PlotChoices{}};
    const std::string text = FormatPlotList(plots);
    EXPECT_EQ(text,
              "signals=40,32,45;window=600;layout=shared;y=-0.5:12.25;lanes=2:-1:1000,40:0:255|"
              "signals=;window=60;layout=stacked;y=auto;lanes=");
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
        std::optional<ValueAxis> sharedY;
        std::map<int, ValueAxis> laneY;
    };
    const Case cases[] = {
        {"signals=3,x,48,-1,3,47", {3, 47}, 60, {}, {}},  // junk, out of range, repeated
        {"window=45", {}, 30, {}, {}},                    // the nearest the selector offers
        {"window=100000", {}, 600, {}, {}},
        {"y=10:5;lanes=", {}, 60, {}, {}},  // an empty range
        {"y=nan:5;lanes=", {}, 60, {}, {}},
        {"y=-inf:inf;lanes=", {}, 60, {}, {}},
        {"y=1:2:3;lanes=", {}, 60, {}, {}},
        {"y=0:1e3;colour=red;layout=sideways;lanes=", {}, 60, ValueAxis{0, 1000}, {}},
        {"lanes=32:0:5,32:1:2,99:0:1,33:5:1,34:auto,35:0,36:-2:2",
         {},
         60,
         {},
         {{32, {1, 2}}, {36, {-2, 2}}}},  // the last of a repeat, the good ones of the rest
        {"garbage", {}, 60, {}, {}},
    };
    for (const Case& c : cases) {
        const PlotChoices choices = ParsePlotChoices(c.text);
        EXPECT_EQ(choices.signalIds, c.signalIds) << c.text;
        EXPECT_EQ(choices.windowSeconds, c.windowSeconds) << c.text;
        EXPECT_EQ(choices.sharedY, c.sharedY) << c.text;
        EXPECT_EQ(choices.laneY, c.laneY) << c.text;
        EXPECT_TRUE(choices.stacked) << c.text;
    }
}

// Before lanes had ranges of their own, one y range applied to every lane: read now, the line
// lanes keep it and the step lanes (LEDs, team, channel), which it drew flat, are automatic.
TEST(PlotChoices, OneRangeForAllLanesReadsAsLaneRanges) {
    const PlotChoices old =
        ParsePlotChoices("signals=40,2,45,46,47;window=60;layout=stacked;y=0:255");
    EXPECT_EQ(old.sharedY, (ValueAxis{0, 255}));
    EXPECT_EQ(old.laneY, (std::map<int, ValueAxis>{{kPort1Y, {0, 255}}, {kPlotBattery, {0, 255}}}));
    EXPECT_TRUE(ParsePlotChoices("signals=40,2;y=auto").laneY.empty());
    // Written by this version, no lane with a range of its own stays that way.
    EXPECT_TRUE(ParsePlotChoices("signals=40,2;y=0:255;lanes=").laneY.empty());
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

// A fixed time zone, so the title's local times are known: Central European, summer time
// in May (UTC + 2).
class LocalZone {
  public:
    explicit LocalZone(const char* zone) {
        const char* old = getenv("TZ");
        if (old != nullptr) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> m_old;
};

TEST(PlotTitle, NamesTheSignalsAndTheLocalTimeSpan) {
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t may1 = 1'714'521'600 * kSecond;  // 2024-05-01T00:00:00Z
    const int64_t ms = kSecond / 1000;
    struct Case {
        std::vector<std::string> names;
        int64_t startNs;
        int64_t endNs;
        std::string signalNames;
        std::string span;
    };
    const Case cases[] = {
        {{"Analog 1", "Port 1 Y-axis"},
         may1 + 45'296 * kSecond,
         may1 + 45'356 * kSecond,
         "Analog 1, Port 1 Y-axis",
         "2024-05-01 14:34:56 \u2013 14:35:56 (1 min)"},
        {{"Valid Rx"},
         may1 + 45'296 * kSecond + 250 * ms,
         may1 + 45'297 * kSecond + 750 * ms,
         "Valid Rx",
         "2024-05-01 14:34:56.250 \u2013 14:34:57.750 (1.5 s)"},
        {{},
         may1 + 79'170 * kSecond,
         may1 + 79'230 * kSecond,
         "No signals",
         "2024-05-01 23:59:30 \u2013 2024-05-02 00:00:30 (1 min)"},
    };
    for (const Case& c : cases) {
        const PlotTitle title = MakePlotTitle(c.names, c.startNs, c.endNs);
        EXPECT_EQ(title.signalNames, c.signalNames);
        EXPECT_EQ(title.span, c.span);
    }
    struct Length {
        int64_t ns;
        const char* text;
    };
    const Length lengths[] = {
        {500 * ms, "0.5 s"},
        {kSecond, "1 s"},
        {2'540 * ms, "2.5 s"},
        {30 * kSecond, "30 s"},
        {60 * kSecond, "1 min"},
        {843 * kSecond, "14 min 3 s"},
        {3'900 * kSecond, "1 h 5 min"},
        {7'200 * kSecond, "2 h"},
    };
    for (const Length& l : lengths) EXPECT_EQ(DurationText(l.ns), l.text) << l.ns;
}

}  // namespace
