// The stale rule, the counters' rates and the status line's text, as plain logic.
#include "ui/link_status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

constexpr int64_t kS = 1'000'000'000;

TEST(LinkStatus, StaleWhenNoPortIsOpenOrNoPacketCameForASecond) {
    struct Case {
        const char* what;
        PortState state;
        int64_t lastAccept;
        bool stale;
    };
    const int64_t now = 100 * kS;
    const Case cases[] = {
        {"receiving", PortState::kOpen, now - kS / 2, false},
        {"quiet for exactly a second", PortState::kOpen, now - kS, true},
        {"open, nothing yet", PortState::kOpen, -1, true},
        {"device lost", PortState::kLost, now - kS / 10, true},
        {"closed", PortState::kClosed, now, true},
        {"failed", PortState::kFailed, now, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStale(c.state, c.lastAccept, now), c.stale) << c.what;
}

TEST(LinkStatus, MeterRatesCoverTheirSpansAndStartAgainAfterAReset) {
    LinkMeter meter;
    EXPECT_EQ(meter.FramesPerSecond(), 0);
    // 70 s at 4 samples a second: 74 frames a second, one CRC error every 2 s, one sequence
    // gap and one runt in the first 10 s only.
    for (int i = 0; i <= 280; ++i) {
        const int64_t t = i * kS / 4;
        const int32_t wrongSeq = i >= 4 ? 1 : 0;
        const int32_t runt = i >= 8 ? 1 : 0;
        meter.Add({t, static_cast<int32_t>(74 * i / 4), i / 8, runt, wrongSeq});
    }
    EXPECT_NEAR(meter.FramesPerSecond(), 74, 0.5);
    EXPECT_NEAR(meter.RatePerSecond(&LinkMeter::Sample::badCk), 0.5, 0.01);
    EXPECT_EQ(meter.RatePerSecond(&LinkMeter::Sample::wrongSeq), 0);
    EXPECT_EQ(meter.DamagedLastMinute(), 30);  // the CRC errors of the last 60 s only

    meter.Add({71 * kS, 0, 0, 0, 0});  // Reset counters
    EXPECT_EQ(meter.FramesPerSecond(), 0);
    meter.Add({72 * kS, 74, 1, 0, 0});
    EXPECT_NEAR(meter.FramesPerSecond(), 74, 0.01);
    EXPECT_EQ(meter.DamagedLastMinute(), 1);
}

TEST(LinkStatus, StatusLineSaysWhereThePortLeadsWhatItDoesAndHowWell) {
    StatusLine s;
    s.comPort = 1;
    s.device = "/dev/ttyUSB0";
    s.state = PortState::kOpen;
    s.framesPerSecond = 73.84;
    s.damagedLastMinute = 2;
    EXPECT_EQ(
        StatusLineText(s),
        "COM1 \u2192 /dev/ttyUSB0 \u00b7 receiving \u00b7 73.8 frames/s \u00b7 2 damaged/min");
    s.stale = true;
    s.quietForNs = 3 * kS + kS / 2;
    s.framesPerSecond = 0;
    EXPECT_EQ(StatusLineText(s),
              "COM1 \u2192 /dev/ttyUSB0 \u00b7 open, no data for 3 s \u00b7 "
              "0.0 frames/s \u00b7 2 damaged/min");
    s.state = PortState::kLost;
    EXPECT_EQ(StatusLineText(s).rfind(
                  "COM1 \u2192 /dev/ttyUSB0 \u00b7 device lost, reconnecting \u00b7 0.0", 0),
              0u);
    s.state = PortState::kFailed;
    s.error = EACCES;
    EXPECT_EQ(StatusLineText(s).rfind(
                  "COM1 \u2192 /dev/ttyUSB0 \u00b7 failed: Permission denied \u00b7 0.0", 0),
              0u);
    s = StatusLine{};
    EXPECT_EQ(StatusLineText(s), "closed \u00b7 0.0 frames/s \u00b7 0 damaged/min");
}

}  // namespace
