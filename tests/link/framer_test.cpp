#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

std::string Hex(const Bytes& bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

Bytes Head(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

struct Outcome {
    std::vector<std::string> events;
    int32_t stats[kStatCount];
    int fill;
    int32_t streamRunts;
};

// Runs the stream through a fresh link at verbosity 1, `chunk` bytes per call.
Outcome RunStream(const Bytes& stream, std::size_t chunk) {
    RecordingSink sink;
    DashLink link(sink);
    link.set_verbosity(1);
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        link.RxProcessBytes(static_cast<int>(n), stream.data() + at);
    }
    Outcome out{sink.Events(), {}, link.RxFillCount(), link.StreamRunts()};
    for (int i = 0; i < kStatCount; ++i) out.stats[i] = link.Stat(i);
    return out;
}

std::vector<std::string> Logs(const std::vector<std::string>& events) {
    std::vector<std::string> logs;
    for (const auto& e : events) {
        if (e.rfind("log ", 0) == 0) logs.push_back(e.substr(4));
    }
    return logs;
}

struct FramerCase {
    const char* name;
    Bytes stream;
    int rxattn, runt, rxok;
    std::vector<std::string> logs;
    int fill;
    int streamRunts;  // the runts after the stream's first sync: its damage
};

std::vector<FramerCase> Cases() {
    const Bytes p0 = MakePacket(0, {{0, 0x10}, {23, 0x05}});
    const Bytes p1 = MakePacket(1, {{0, 0x11}, {17, 0x03}});
    const Bytes p2 = MakePacket(2, {{0, 0x12}});
    const Bytes stray{0x01, 0x02, 0x03};
    const Bytes noFF(30, 0x11);
    // Byte 0 of a payload may be 0xFF: it is stored right after a marker.
    Bytes leadingFF = MakePacket(0, {{0, 0xFF}, {2, 0x20}});
    // Bytes 22 and 23 both 0xFF complete a marker inside the payload.
    const Bytes tailFF = MakePacket(0, {{22, 0xFF}, {23, 0xFF}});

    return {
        {"RegularFrames", Concat({Frame(p0), Frame(p1), Frame(p2)}), 3, 0, 3, {}, 0, 0},
        {"StrayBytesBeforeTheFirstMarker",
         Concat({stray, Frame(p0)}),
         1,
         1,
         1,
         {"?3:010203"},
         0,
         0},
        {"ThirtyBytesWithoutMarker", noFF, 0, 1, 0, {"?24:" + Hex(noFF, 24)}, 6, 0},
        {"FrameCutShortByANewMarker",
         Concat({Bytes{0xFF, 0xFF}, Head(p0, 10), Frame(p1)}),
         2,
         1,
         1,
         {"r10:" + Hex(p0, 10)},
         0,
         1},
        {"FourFFsThenAPacket", Concat({Bytes{0xFF, 0xFF, 0xFF, 0xFF}, p0}), 2, 1, 1, {"r0:"}, 0, 1},
        {"ThreeFFsThen23Bytes", Frame(leadingFF), 1, 0, 1, {}, 0, 0},
        {"MarkerInsideThePayloadTail",
         Concat({Frame(tailFF), p1}),
         2,
         1,
         1,
         {"r22:" + Hex(tailFF, 22)},
         0,
         1},
        {"PacketWithoutItsOwnMarker",
         Concat({Frame(p0), p2, Frame(p1)}),
         2,
         1,
         2,
         {"?24:" + Hex(p2, 24)},
         0,
         1},
        {"SingleLeadingFFIsNoMarker", Concat({Bytes{0xFF}, Head(p0, 5)}), 0, 0, 0, {}, 6, 0},
        {"PartialFrameWaits",
         Concat({Frame(p0), Bytes{0xFF, 0xFF}, Head(p1, 7)}),
         2,
         0,
         1,
         {},
         7,
         0},
    };
}

class FramerStreams : public ::testing::TestWithParam<FramerCase> {};

TEST_P(FramerStreams, GivesTheExpectedOutcomeInEveryChunking) {
    const FramerCase& c = GetParam();
    const Outcome whole = RunStream(c.stream, c.stream.size());
    EXPECT_EQ(whole.stats[kStatRxAttn], c.rxattn);
    EXPECT_EQ(whole.stats[kStatRunt], c.runt);
    EXPECT_EQ(whole.stats[kStatRxOk], c.rxok);
    EXPECT_EQ(whole.stats[kStatBadCk] + whole.stats[kStatWrongPkt], 0);
    EXPECT_EQ(Logs(whole.events), c.logs);
    EXPECT_EQ(whole.fill, c.fill);
    EXPECT_EQ(whole.streamRunts, c.streamRunts);

    for (std::size_t chunk = 1; chunk < c.stream.size(); ++chunk) {
        const Outcome split = RunStream(c.stream, chunk);
        ASSERT_EQ(split.events, whole.events) << "chunk " << chunk;
        for (int i = 0; i < kStatCount; ++i) ASSERT_EQ(split.stats[i], whole.stats[i]) << i;
        ASSERT_EQ(split.fill, whole.fill);
        ASSERT_EQ(split.streamRunts, whole.streamRunts);
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Link, FramerStreams, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Framer, PacketIsJudgedBeforeTheNextByteOfTheSameChunk) {
    // Two frames in one call: the first packet's LED events come before the second's.
    const Bytes p0 = MakePacket(0, {{23, 0x01}});
    const Bytes p1 = MakePacket(1, {{23, 0x00}});
    RecordingSink sink;
    DashLink link(sink);
    const Bytes stream = Concat({Frame(p0), Frame(p1)});
    link.RxProcessBytes(static_cast<int>(stream.size()), stream.data());
    const auto& e = sink.Events();
    const auto lit = std::find(e.begin(), e.end(), "led 0 3");
    const auto unlit = std::find(e.begin(), e.end(), "led 0 0");
    // Without these checks a missing second event would pass, as lit comes before end().
    ASSERT_NE(lit, e.end());
    ASSERT_NE(unlit, e.end());
    EXPECT_LT(lit, unlit);
}

TEST(Framer, NothingHappensForEmptyOrNegativeCounts) {
    RecordingSink sink;
    DashLink link(sink);
    // Real marker bytes: if the count were ignored, kStatRxAttn would rise.
    const uint8_t ff[2] = {0xFF, 0xFF};
    link.RxProcessBytes(0, ff);
    link.RxProcessBytes(-5, ff);
    EXPECT_EQ(link.RxFillCount(), 0);
    EXPECT_EQ(link.Stat(kStatRxAttn), 0);
    EXPECT_TRUE(sink.Events().empty());
}

TEST(Framer, DumpsAreWrittenOnlyAtVerbosityOneOrLower) {
    const Bytes stream = Concat({Bytes{1, 2, 3}, Frame(MakePacket(0))});
    for (int level : {2, 1, 0, -1}) {
        RecordingSink sink;
        DashLink link(sink);
        link.set_verbosity(level);
        link.RxProcessBytes(static_cast<int>(stream.size()), stream.data());
        // The runt is counted at each level; only the dump depends on verbosity.
        EXPECT_EQ(link.Stat(kStatRunt), 1);
        const auto logs = Logs(sink.Events());
        const bool dumped = std::find(logs.begin(), logs.end(), "?3:010203") != logs.end();
        EXPECT_EQ(dumped, level <= 1) << level;
    }
}

TEST(Framer, ANewStreamStartsAfreshAndWhatPrecedesItsFirstSyncIsNoDamage) {
    RecordingSink sink;
    DashLink link(sink);
    const Bytes p7 = MakePacket(7), p8 = MakePacket(8), p40 = MakePacket(40);
    const auto feed = [&](const Bytes& bytes) {
        link.RxProcessBytes(static_cast<int>(bytes.size()), bytes.data());
    };
    feed(Concat({Frame(p7), Bytes{0xFF, 0xFF}, Head(p8, 9)}));  // the port closes mid-frame
    // Another port, joined mid-frame: its partial frame is a runt of the counter, not of the
    // stream, and its sequence owes nothing to the last one's.
    link.RestartStream();
    EXPECT_EQ(link.RxFillCount(), 0);
    feed(Concat({Bytes(11, 0x33), Frame(p40), Frame(MakePacket(41))}));
    EXPECT_EQ(link.Stat(kStatRunt), 1);
    EXPECT_EQ(link.StreamRunts(), 0);
    EXPECT_EQ(link.Stat(kStatWrongPkt), 0);
    EXPECT_EQ(link.Stat(kStatRxOk), 3);
    // Within the stream a cut frame is damage again.
    feed(Concat({Bytes{0xFF, 0xFF}, Head(p8, 5), Frame(MakePacket(42))}));
    EXPECT_EQ(link.Stat(kStatRunt), 2);
    EXPECT_EQ(link.StreamRunts(), 1);
    // The counter and its share before the syncs go and come back with the link's state.
    DashLink::State state;
    link.SaveState(state);
    link.ResetStats();
    EXPECT_EQ(link.StreamRunts(), 0);
    link.RestoreState(state);
    EXPECT_EQ(link.Stat(kStatRunt), 2);
    EXPECT_EQ(link.StreamRunts(), 1);
}

TEST(Framer, InitRestoresTheStartState) {
    RecordingSink sink;
    DashLink link(sink);
    const Bytes part = Concat({Bytes{0xFF, 0xFF}, Bytes(5, 0x42)});
    link.RxProcessBytes(static_cast<int>(part.size()), part.data());
    ASSERT_EQ(link.RxFillCount(), 5);
    link.Init();
    EXPECT_EQ(link.RxFillCount(), 0);
    // Out of sync again: 24 bytes without a marker are a runt, not a packet.
    const Bytes packet = MakePacket(0);
    // Had Init cleared the fill count but kept the sync, this valid packet would be accepted and
    // kStatRxOk would be 1.
    link.RxProcessBytes(24, packet.data());
    EXPECT_EQ(link.Stat(kStatRunt), 1);
    EXPECT_EQ(link.Stat(kStatRxOk), 0);
}

}  // namespace
