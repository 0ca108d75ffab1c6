/*
 * Checks which packets DashLink accepts and what it counts and logs for the others. Packets are
 * handed over whole, so the byte framing plays no part, and results are read from the statistics
 * and from the events in a recording sink. The link tests CRC, sequence number, team and channel
 * in that order and stops at the first failure. It keeps the next expected number between packets,
 * and refused packets move it too, so the order in which a test feeds them matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

class AcceptanceTest : public ::testing::Test {
  protected:
    void Feed(const Bytes& packet) { link.RxProcessPacket(packet.data(), kPacketSize); }

    // Picks the log lines out of the recorded events and strips their prefix; other events, such
    // as those for the LEDs, are passed over.
    std::vector<std::string> Logs() const {
        std::vector<std::string> logs;
        for (const auto& e : sink.Events()) {
            if (e.rfind("log ", 0) == 0) logs.push_back(e.substr(4));
        }
        return logs;
    }

    // Must stay above link, which is constructed with it: members are built in the order of their
    // declaration and destroyed in reverse.
    RecordingSink sink;
    DashLink link{sink};
};

struct SequenceCase {
    const char* name;
    std::vector<int> numbers;
    int rxok, wrongPkt;
};

class SequenceNumbers : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceNumbers, AreAcceptedOrRejected) {
    RecordingSink sink;
    // A new link for each case, so no expected number is carried over and the first packet may
    // have any.
    DashLink link(sink);
    for (int seq : GetParam().numbers) {
        const Bytes p = MakePacket(seq);
        link.RxProcessPacket(p.data(), kPacketSize);
    }
    EXPECT_EQ(link.Stat(kStatRxOk), GetParam().rxok);
    EXPECT_EQ(link.Stat(kStatWrongPkt), GetParam().wrongPkt);
}

// With 5, 7, 8 the link expects 6 after the first packet. It refuses 7 but then expects 8, so 8
// passes: two accepted, one refused. With 5, 5, 6 the second 5 is refused and again sets 6 as the
// next number.
INSTANTIATE_TEST_SUITE_P(Link, SequenceNumbers,
                         ::testing::Values(SequenceCase{"FirstPacketAnyNumber", {173}, 1, 0},
                                           SequenceCase{"WrapsAround", {254, 255, 0, 1}, 4, 0},
                                           SequenceCase{"OneLostCostsTwo", {5, 7, 8}, 2, 1},
                                           SequenceCase{"RepeatedNumber", {5, 5, 6}, 2, 1},
                                           SequenceCase{"Backwards", {9, 3, 4}, 2, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AcceptanceTest, CrcFailureAtVerbosityOneLogsResidualAndDump) {
    link.set_verbosity(1);
    Bytes p(kPacketSize, 0);
    p[11] = 0x01;
    // 0x59 with its lowest bit flipped is 0x58. That one wrong bit is what remains in the logged
    // residual, 00:01.
    p[13] = 0x59 ^ 0x01;
    p[15] = 0x8D;
    Feed(p);
    EXPECT_EQ(link.Stat(kStatBadCk), 1);
    // The dump has two digits for each of the 24 bytes: eleven zero bytes, then 01 at byte 11, 58
    // at 13, 8D at 15, and eight zero bytes to the end.
    EXPECT_EQ(Logs(), (std::vector<std::string>{
                          "bad CRC: 00:01",
                          "k24:" + std::string(22, '0') + "01" + "00" + "58" + "00" + "8D" +
                              std::string(16, '0'),
                      }));
    // The expected number followed the bad packet's own byte 11.
    Feed(MakePacket(2));
    EXPECT_EQ(link.Stat(kStatRxOk), 1);
}

TEST_F(AcceptanceTest, CrcFailureAtVerbosityTwoIsOnlyCounted) {
    // The verbosity is left as a new link has it. At that level a bad packet shows in the count
    // alone.
    Bytes p = MakePacket(1);
    p[15] ^= 0x80;
    Feed(p);
    EXPECT_EQ(link.Stat(kStatBadCk), 1);
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(AcceptanceTest, TheFirstFailingTestDecides) {
    // Teach the expected number, then send a packet with both a bad CRC and a wrong number
    // that also fails both filters.
    Feed(MakePacket(10));
    // Set after the first packet, which would otherwise be refused as well and not be accepted as
    // the start of the sequence.
    link.SetTeamFilter(1);
    link.SetChannelFilter(1);
    Bytes p = MakePacket(40, {{7, 9}, {9, 9}});
    // Changed after MakePacket has put in the CRC, so the CRC no longer fits.
    p[0] ^= 1;
    Feed(p);
    EXPECT_EQ(link.Stat(kStatBadCk), 1);
    EXPECT_EQ(link.Stat(kStatWrongPkt) + link.Stat(kStatWrongTm) + link.Stat(kStatWrongCh), 0);

    Feed(MakePacket(60, {{7, 9}, {9, 9}}));  // good CRC, expected 41
    EXPECT_EQ(link.Stat(kStatWrongPkt), 1);
    EXPECT_EQ(link.Stat(kStatWrongTm) + link.Stat(kStatWrongCh), 0);

    Feed(MakePacket(61, {{7, 9}, {9, 9}}));  // team fails before channel
    EXPECT_EQ(link.Stat(kStatWrongTm), 1);
    EXPECT_EQ(link.Stat(kStatWrongCh), 0);
    EXPECT_EQ(link.Stat(kStatRxOk), 1);
}

TEST_F(AcceptanceTest, SequenceFailureAtVerbosityOneLogsBothNumbers) {
    link.set_verbosity(1);
    Feed(MakePacket(5));
    const Bytes p = MakePacket(9);
    Feed(p);
    // Both lines belong to packet 9, because at this level an accepted packet such as 5 logs
    // nothing.
    ASSERT_EQ(Logs().size(), 2u);
    EXPECT_EQ(Logs()[0], "bad pkt sequence: expected #6 got #9");
    EXPECT_EQ(Logs()[1].substr(0, 4), "#24:");
}

TEST_F(AcceptanceTest, FiltersCountAndDumpAtVerbosityZero) {
    link.set_verbosity(0);
    // Team 0xA:0xBC = 2748, high nibble of byte 5 ignored; channel 0xC5 & 0x3F = 5.
    const std::initializer_list<std::pair<int, uint8_t>> fields = {{5, 0xFA}, {7, 0xBC}, {9, 0xC5}};
    link.SetTeamFilter(2748);
    link.SetChannelFilter(5);
    Feed(MakePacket(0, fields));
    EXPECT_EQ(link.Stat(kStatRxOk), 1);

    // One off the packet's team, and the number 1 is in sequence, so the team filter alone refuses
    // it. Packet 2 then still gets as far as the channel filter, so a filtered packet moves the
    // expected number on.
    link.SetTeamFilter(2747);
    Feed(MakePacket(1, fields));
    link.SetTeamFilter(2748);
    link.SetChannelFilter(6);
    Feed(MakePacket(2, fields));
    EXPECT_EQ(link.Stat(kStatWrongTm), 1);
    EXPECT_EQ(link.Stat(kStatWrongCh), 1);
    EXPECT_EQ(link.Stat(kStatRxOk), 1);

    // The first character of a dump tells what became of the packet: $ accepted, t wrong team, c
    // wrong channel.
    std::string tags;
    for (const auto& line : Logs()) tags += line[0];
    EXPECT_EQ(tags, "$tc");
}

TEST_F(AcceptanceTest, AcceptedPacketDumpComesBeforeTheDashboard) {
    link.set_verbosity(0);
    // 0x04 in byte 23 has bit 2 set, which the sink sees as LED 2 switched on.
    Feed(MakePacket(3, {{23, 0x04}}));
    ASSERT_FALSE(sink.Events().empty());
    EXPECT_EQ(sink.Events()[0].substr(0, 8), "log $24:");
    EXPECT_EQ(sink.Events()[1], "led 2 1");

    sink.Clear();
    link.set_verbosity(1);
    Feed(MakePacket(4));
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ(link.Stat(kStatRxOk), 2);
}

TEST_F(AcceptanceTest, NegativeVerbosityLogsOnlyTheFailureLines) {
    // The dump of accepted packets belongs to level 0 alone: it is missing at 1, as shown above,
    // and at -1 here. The refused packet 9 still gives its two lines.
    link.set_verbosity(-1);
    Feed(MakePacket(1));
    EXPECT_TRUE(Logs().empty());
    Feed(MakePacket(9));
    EXPECT_EQ(Logs().size(), 2u);
}

TEST_F(AcceptanceTest, PortErrorIsTracedAndCounted) {
    TraceCapture trace;
    link.RxProcessError(8);
    // The trace prints the code as a signed number, so a value with the top bit set comes out
    // negative. The count goes up all the same.
    link.RxProcessError(0x80000000u);
    EXPECT_EQ(trace.Text(), "RxProcessError 8\nRxProcessError -2147483648\n");
    EXPECT_EQ(link.Stat(kStatCommErr), 2);
    EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
