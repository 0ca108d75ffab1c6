// The stale rule, the rates and the status line's text, as plain logic; also a remote
// stream's line and the sharing's suffix.
#include "session/link_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "session/remote_watch.h"
#include "session/stream_share.h"
#include "tests/support/packets.h"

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

TEST(LinkStatus, FramesPerSecondCountsTheLastSecondOnly) {
    PacketHistory history;
    const Bytes packet = MakePacket(0);
    // 74 packets a second for 5 s, then nothing.
    for (int i = 0; i < 5 * 74; ++i) history.Push(packet.data(), 10 * kS + i * kS / 74);
    const int64_t last = 10 * kS + (5 * 74 - 1) * kS / 74;
    EXPECT_NEAR(FramesInLastSecond(history, last), 74, 1);
    EXPECT_NEAR(FramesInLastSecond(history, last + kS / 2), 37, 1);
    EXPECT_EQ(FramesInLastSecond(history, last + kS), 0);  // a second after the last one
    EXPECT_EQ(FramesInLastSecond(PacketHistory(), last), 0);
}

TEST(LinkStatus, TheMeterCountsTheLastMinuteOfTheCurrentPortOnly) {
    LinkMeter meter;
    EXPECT_EQ(meter.DamagedLastMinute(), 0);
    // A first port: 70 s at one sample a second, a CRC error every 2 s, a runt at 5 s and a
    // sequence gap at 3 s.
    meter.Start({0, 0, 0, 0, 0});
    for (int i = 1; i <= 70; ++i) {
        meter.Add({i * kS, 74 * i, i / 2, i >= 5 ? 1 : 0, i >= 3 ? 1 : 0});
    }
    EXPECT_NEAR(meter.RatePerSecond(&LinkCounters::badCk), 0.5, 0.01);
    EXPECT_EQ(meter.RatePerSecond(&LinkCounters::wrongSeq), 0);
    EXPECT_EQ(meter.DamagedLastMinute(), 30);  // the CRC errors of the last 60 s only
    EXPECT_EQ(meter.GapsLastMinute(), 0);

    // Another port opens: what the first one counted never shows.
    meter.Start({71 * kS, 74 * 70, 35, 1, 1});
    EXPECT_EQ(meter.DamagedLastMinute(), 0);
    meter.Add({72 * kS, 74 * 71, 36, 1, 2});
    EXPECT_EQ(meter.DamagedLastMinute(), 1);
    EXPECT_EQ(meter.GapsLastMinute(), 1);

    // Counters reset: the samples start afresh.
    meter.Add({73 * kS, 0, 0, 0, 0});
    EXPECT_EQ(meter.DamagedLastMinute(), 0);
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
    // A sequence gap is a frame lost on the way, counted beside the damaged ones.
    s.gapsLastMinute = 1;
    EXPECT_EQ(StatusLineText(s),
              "COM1 \u2192 /dev/ttyUSB0 \u00b7 receiving \u00b7 73.8 frames/s \u00b7 3 lost or "
              "damaged/min");
    s.gapsLastMinute = 0;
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
    // A device path with a line break stays on one line.
    s.device = "/tmp/odd\nname";
    EXPECT_EQ(StatusLineText(s).rfind("COM1 \u2192 /tmp/odd?name \u00b7 failed", 0), 0u);
    s = StatusLine{};
    EXPECT_EQ(StatusLineText(s), "closed \u00b7 0.0 frames/s \u00b7 0 damaged/min");
}

// While recording the line ends with the file's name and the time it has recorded.
TEST(LinkStatus, StatusLineShowsARecordingByNameAndDuration) {
    const struct {
        std::string path;
        int64_t forNs;
        std::string end;
    } cases[] = {
        {"/home/t/recordings/match-3.pcap", 3725 * kS + kS / 2, "\u25cf REC match-3 01:02:05"},
        {"plain.pcap", 0, "\u25cf REC plain 00:00:00"},
        {"/x/notes.cap", 59 * kS, "\u25cf REC notes.cap 00:00:59"},  // only .pcap is left out
        {"/x/a\nb.pcap", 100 * 3600 * kS, "\u25cf REC a?b 100:00:00"},
    };
    for (const auto& c : cases) {
        StatusLine s;
        s.recording = c.path;
        s.recordingForNs = c.forNs;
        EXPECT_EQ(StatusLineText(s),
                  "closed \u00b7 0.0 frames/s \u00b7 0 damaged/min \u00b7 " + c.end)
            << c.path;
    }
}

TEST(LinkStatus, ARemoteStreamsLineSaysItsStateAsTheSourceWordsIt) {
    struct Case {
        const char* state;
        bool stale;
        int damaged, gaps;
        bool hasDelay;
        const char* text;  // after "remote 1234 @ 10.0.0.5:1883 · "
    };
    const Case cases[] = {
        {"receiving", false, 0, 0, true, "receiving \u00b7 73.8 frames/s \u00b7 45 ms behind"},
        {"receiving", false, 0, 0, false, "receiving \u00b7 73.8 frames/s"},
        {"receiving", false, 2, 0, true,
         "receiving \u00b7 73.8 frames/s \u00b7 45 ms behind \u00b7 2 damaged/min"},
        {"receiving", false, 2, 1, true,
         "receiving \u00b7 73.8 frames/s \u00b7 45 ms behind \u00b7 3 lost or damaged/min"},
        // Quiet for longer than the stale time, before the source calls it no data.
        {"receiving", true, 0, 0, true, "no data for 2 s"},
        {"no data", true, 0, 0, true, "no data for 2 s"},
        {"no data: publisher offline", true, 0, 0, true, "no data: publisher offline"},
        {"reconnecting: connection refused", true, 5, 0, true, "reconnecting: connection refused"},
        {"refused: not authorised", true, 0, 0, false, "refused: not authorised"},
        {"connecting", true, 0, 0, false, "connecting"},
    };
    for (const Case& c : cases) {
        RemoteLine line;
        line.title = "remote 1234 @ 10.0.0.5:1883";
        line.state = c.state;
        line.stale = c.stale;
        line.quietForNs = 2 * kS + kS / 2;
        line.framesPerSecond = 73.8;
        line.hasDelay = c.hasDelay;
        line.delayNs = 45'000'000;
        line.damagedLastMinute = c.damaged;
        line.gapsLastMinute = c.gaps;
        EXPECT_EQ(RemoteStatusLineText(line),
                  std::string("remote 1234 @ 10.0.0.5:1883 \u00b7 ") + c.text)
            << c.state;
    }
}

TEST(LinkStatus, TheSharingSuffixFollowsThePublishersConnection) {
    const std::pair<MqttState, const char*> cases[] = {
        {MqttState::kStopped, ""},
        {MqttState::kIdle, " \u00b7 sharing: waiting for a packet"},
        {MqttState::kConnecting, " \u00b7 sharing: connecting"},
        {MqttState::kConnected, " \u00b7 sharing as 1234"},
        {MqttState::kReconnecting, " \u00b7 sharing: reconnecting"},
        {MqttState::kRefused, " \u00b7 sharing: refused"},
    };
    for (const auto& [state, suffix] : cases) {
        PublisherStats stats;
        stats.name = "1234";
        stats.connection.state = state;
        stats.connection.reason = "connection refused";
        EXPECT_EQ(ShareStatusSuffix(stats), suffix) << static_cast<int>(state);
    }
}

}  // namespace
