#include <gtest/gtest.h>

#include <string>

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/voltage_text.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

class DecoderTest : public ::testing::Test {
  protected:
    // Goes past framing and the CRC check: packets in these tests are not sealed and are shown all
    // the same.
    void Show(const Bytes& p) { link.UpdateDashboard(kPacketSize, p.data()); }

    // Packet with every analog value, battery, team and channel set from `v`.
    static Bytes Values(int v) {
        Bytes p(kPacketSize, 0);
        for (int k = 0; k < 7; ++k) p[2 * k] = static_cast<uint8_t>(v + k);
        p[kBattery] = static_cast<uint8_t>(v);
        for (int i : {16, 18, 19, 20, 21, 22}) p[i] = static_cast<uint8_t>(v + i);
        p[kTeamLow] = static_cast<uint8_t>(v);
        p[kChannel] = static_cast<uint8_t>(v & 0x3F);
        return p;
    }

    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : sink.Events()) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    RecordingSink sink;
    DashLink link{sink};
};

TEST_F(DecoderTest, FirstPacketWritesEveryFieldAndOnlyTheLitLeds) {
    Bytes p(kPacketSize, 0);
    p[0] = 127;
    p[kStatusBits] = 0x07;  // Tether Detect, No Data, Valid Rx
    p[kBattery] = 156;
    // The top nibble F is dropped: 0xFA and 0xBC give 0xABC, shown as 2748. In the channel byte
    // 0xC5 the top two bits go the same way, leaving 5.
    p[kTeamHigh] = 0xFA;
    p[kTeamLow] = 0xBC;
    p[kChannel] = 0xC5;
    Show(p);
    // Numbers are written even when 0 because nothing has been shown yet, while LEDs start as off,
    // so dark ones cause no event.
    EXPECT_EQ(sink.Events(),
              (std::vector<std::string>{
                  "led 0 3",      "led 1 2",     "led 2 1",        "number 0 127", "number 1 0",
                  "number 2 0",   "number 3 0",  "number 4 0",     "number 5 0",   "number 6 0",
                  "voltage 10.0", "number 7 0",  "number 8 0",     "number 9 0",   "number 10 0",
                  "number 11 0",  "number 12 0", "number 14 2748", "number 15 5",
              }));
    for (int n = 0; n < kLedCount; ++n) EXPECT_EQ(link.LedState(n), n < 3 ? 1 : 0);

    sink.Clear();
    Show(p);
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(DecoderTest, LedSourcesAndColours) {
    Bytes p(kPacketSize, 0);
    p[kStatusBits] = 0xFF;
    p[kFeedbackBits] = 0xFF;
    p[kSwitches1to8] = 0xFF;
    p[kSwitches9to16] = 0xFF;
    Show(p);
    std::vector<std::string> leds;
    for (const auto& e : sink.Events()) {
        if (e.rfind("led ", 0) == 0) leds.push_back(e);
    }
    ASSERT_EQ(leds.size(), 32u);
    for (int n = 0; n < kLedCount; ++n) {
        EXPECT_EQ(leds[n], "led " + std::to_string(n) + " " + std::to_string(LedColors[n][1]));
        EXPECT_EQ(LedColors[n][0], 0);
    }
    // Relays run reverse before forward, unlike the PWM outputs.
    const int feedback[8] = {1, 2, 1, 2, 2, 1, 2, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(LedColors[8 + i][1], feedback[i]) << i;

    sink.Clear();
    p[kSwitches9to16] = 0x7F;  // switch 16 goes off
    Show(p);
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"led 31 0"});
    EXPECT_EQ(link.LedState(31), 0);
}

TEST_F(DecoderTest, ThrottleOfEightRefreshesFieldsOnPackets1And10And19) {
    link.SetSkipFrames(8);
    std::vector<int> refreshed;
    for (int packet = 1; packet <= 19; ++packet) {
        sink.Clear();
        Bytes p = Values(packet);
        p[kSwitches1to8] = static_cast<uint8_t>(packet);
        Show(p);
        if (Count("number ") > 0) refreshed.push_back(packet);
        EXPECT_GT(Count("led "), 0) << packet;
    }
    EXPECT_EQ(refreshed, (std::vector<int>{1, 10, 19}));
}

TEST_F(DecoderTest, ThrottleOffRefreshesEveryPacket) {
    for (int packet = 1; packet <= 5; ++packet) {
        sink.Clear();
        Show(Values(packet));
        EXPECT_EQ(Count("number "), 15);
        EXPECT_EQ(Count("voltage "), 1);
    }
}

TEST_F(DecoderTest, ChangedSettingLetsTheRunningCountdownFinish) {
    link.SetSkipFrames(8);
    Show(Values(1));  // refresh, countdown 8
    Show(Values(2));  // countdown 7
    link.SetSkipFrames(2);
    std::vector<int> refreshed;
    for (int packet = 3; packet <= 14; ++packet) {
        sink.Clear();
        Show(Values(packet));
        if (Count("number ") > 0) refreshed.push_back(packet);
    }
    EXPECT_EQ(refreshed, (std::vector<int>{10, 13}));

    link.SetSkipFrames(0);
    sink.Clear();
    Show(Values(15));
    EXPECT_EQ(Count("number "), 15);
}

// A player's link refreshes its read-outs seldom (it shows nothing); the session's link that
// takes its state over after a jump counts down at its own rate, not the player's.
TEST_F(DecoderTest, AStateFromALinkOfAnotherRateCountsDownAtThisLinksRate) {
    RecordingSink quiet;
    DashLink player(quiet);
    player.SetSkipFrames(40);
    player.ShowWhole(Values(1).data());  // refresh, countdown 40
    DashLink::State state;
    player.SaveState(state);
    link.SetSkipFrames(8);
    link.RestoreState(state);
    std::vector<int> refreshed;
    for (int packet = 2; packet <= 20; ++packet) {
        sink.Clear();
        Show(Values(packet));
        if (Count("number ") > 0) refreshed.push_back(packet);
    }
    EXPECT_EQ(refreshed, (std::vector<int>{10, 19}));
}

TEST_F(DecoderTest, VoltageFollowsTheRawByte) {
    struct Case {
        uint8_t raw;
        const char* text;
    } cases[] = {{0, "0.4"}, {1, "0.4"}, {128, "8.3"}, {155, "9.9"}, {156, "10.0"}, {255, "16.1"}};
    for (const auto& c : cases) {
        char text[kVoltageTextSize];
        FormatVoltage(c.raw, text);
        EXPECT_STREQ(text, c.text) << int{c.raw};

        sink.Clear();
        Bytes p(kPacketSize, 0);
        p[kBattery] = c.raw;
        Show(p);
        EXPECT_EQ(Count("voltage "), 1) << int{c.raw};  // raw 0 -> 1 rewrites the same text
    }
}

TEST_F(DecoderTest, ShortPacketIsReportedAndIgnored) {
    TraceCapture trace;
    Bytes p(kPacketSize, 0xFF);
    link.UpdateDashboard(23, p.data());
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(trace.Text().find("\nASSERTION FAILED "), 0u);
    EXPECT_NE(trace.Text().find("\"n >= sizeof(*m)\" is false\n"), std::string::npos);
    // The first report's text begins at index 1, after the newline, so a search from 2 can find
    // only a second report.
    EXPECT_EQ(trace.Text().find("ASSERTION FAILED", 2), std::string::npos);
}

TEST_F(DecoderTest, LedIndexOutsideTheTableIsReportedAndIgnored) {
    TraceCapture trace;
    link.SetLedState(-1, 1);
    link.SetLedState(kLedCount, 1);
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_NE(trace.Text().find("\"n >= 0\" is false"), std::string::npos);
    EXPECT_NE(trace.Text().find("\"n < NLEDS\" is false"), std::string::npos);
}

TEST_F(DecoderTest, InitForgetsWhatWasShown) {
    Bytes p(kPacketSize, 0);
    p[kStatusBits] = 0x01;
    Show(p);
    link.Init();
    EXPECT_EQ(link.LedState(0), 0);
    sink.Clear();
    Show(p);
    // Just LED 0 is written: Init sets the LEDs back to off, which the other bits already match,
    // while the numbers count as never shown.
    EXPECT_EQ(Count("led "), 1);
    EXPECT_EQ(Count("number "), 15);
}

}  // namespace
