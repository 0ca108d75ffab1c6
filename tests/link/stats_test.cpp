#include <gtest/gtest.h>

#include "link/dash_link.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

class StatsTest : public ::testing::Test {
  protected:
    // Calls ShowStats until it writes, so the program-wide call counter is at a multiple of 20.
    void AlignShowStatsCounter() {
        for (int i = 0; i < 20 && sink.Events().empty(); ++i) link.ShowStats();
        ASSERT_EQ(sink.Events().size(), 1u);
        sink.Clear();
    }

    RecordingSink sink;
    DashLink link{sink};
};

TEST_F(StatsTest, ResetZeroesEveryCounter) {
    for (int i = 0; i < kStatCount; ++i) link.IncStat(i);
    link.NoteRead(77);
    link.ResetStats();
    for (int i = 0; i < kStatCount; ++i) EXPECT_EQ(link.Stat(i), 0) << i;
}

TEST_F(StatsTest, ShowStatsWritesOnEveryTwentiethCall) {
    AlignShowStatsCounter();
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 19; ++i) link.ShowStats();
        EXPECT_TRUE(sink.Events().empty());
        link.ShowStats();
        EXPECT_EQ(sink.Events().size(), 1u);
        sink.Clear();
    }
}

TEST_F(StatsTest, StatisticsTextLayout) {
    AlignShowStatsCounter();
    for (int i = 0; i < 19; ++i) link.ShowStats();
    link.ShowStats();
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0],
              "stats txcnt 0       \trxattn 0       \trxok 0       \tbadck 0       \r\n"
              "runt 0       \twrg-pkt# 0       \twrg-ch# 0       \twrg-tm# 0       \r\n"
              "commerr 0       \trxlen 0       \trxlenpk 0       ");

    sink.Clear();
    link.IncStat(kStatRxAttn);
    for (int i = 0; i < 3; ++i) link.IncStat(kStatWrongTm);
    link.NoteRead(123456789);
    link.RxProcessError(1);
    for (int i = 0; i < 20; ++i) link.ShowStats();
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0],
              "stats txcnt 0       \trxattn 1       \trxok 0       \tbadck 0       \r\n"
              "runt 0       \twrg-pkt# 0       \twrg-ch# 0       \twrg-tm# 3       \r\n"
              "commerr 1       \trxlen 123456789\trxlenpk 123456789");
}

TEST_F(StatsTest, NoteReadKeepsTheLatestAndTheLargestRead) {
    for (uint32_t n : {5u, 30u, 12u}) link.NoteRead(n);
    EXPECT_EQ(link.Stat(kStatRxLen), 12);
    EXPECT_EQ(link.Stat(kStatRxLenPk), 30);
    // Compared as unsigned: a huge read is larger than any before it.
    link.NoteRead(0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(link.Stat(kStatRxLenPk)), 0x80000000u);
    link.NoteRead(1000);
    EXPECT_EQ(static_cast<uint32_t>(link.Stat(kStatRxLenPk)), 0x80000000u);
}

TEST_F(StatsTest, IncStatOutsideTheTableIsReportedAndIgnored) {
    TraceCapture trace;
    link.IncStat(kStatCount);
    link.IncStat(-1);
    for (int i = 0; i < kStatCount; ++i) EXPECT_EQ(link.Stat(i), 0);
    EXPECT_NE(trace.Text().find("\"which >= 0 && which < NSTATS\" is false"), std::string::npos);
}

TEST_F(StatsTest, DumpFormats) {
    Bytes counting(24);
    for (int i = 0; i < 24; ++i) counting[i] = static_cast<uint8_t>(i);
    const uint8_t three[] = {0x00, 0x1F, 0xA0};
    const uint8_t ff[] = {0xFF};

    TraceCapture trace;
    link.DumpPacket(nullptr, 0, 'r');
    link.DumpPacket(three, 3, '$');
    link.DumpPacket(counting.data(), 24, '$');
    link.DumpPacket(ff, 1, '?');
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{
                                 "log r0:",
                                 "log $3:001FA0",
                                 "log $24:000102030405060708090A0B0C0D0E0F1011121314151617",
                                 "log ?1:FF",
                             }));
    EXPECT_EQ(trace.Text(),
              "r0:\n$3:001FA0\n$24:000102030405060708090A0B0C0D0E0F1011121314151617\n?1:FF\n");
}

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST_F(StatsTest, DumpTooLongForTheLineIsCutAndReported) {
    // 253 bytes with a three-digit count fill the 511 characters of the dump's buffer; the log
    // keeps 510 of them so that its trace copy still ends with the line end.
    Bytes many(300, 0xAB);
    {
        TraceCapture trace;
        link.DumpPacket(many.data(), 253, 'r');
        EXPECT_EQ(trace.Text().find("ASSERTION"), std::string::npos);
        EXPECT_EQ(trace.Text(), ("r253:" + Repeat("AB", 253)).substr(0, 510) + "\n");
    }
    TraceCapture trace;
    link.DumpPacket(many.data(), 300, 'r');
    EXPECT_NE(trace.Text().find("\"p-buf < sizeof(buf)\" is false"), std::string::npos);
    ASSERT_EQ(sink.Events().size(), 2u);
    EXPECT_EQ(sink.Events()[0], "log " + ("r253:" + Repeat("AB", 253)).substr(0, 510));
    EXPECT_EQ(sink.Events()[1], "log " + ("r300:" + Repeat("AB", 253)).substr(0, 510));
}

TEST_F(StatsTest, NegativeDumpLengthIsReported) {
    TraceCapture trace;
    link.DumpPacket(nullptr, -3, 'r');
    EXPECT_NE(trace.Text().find("\"n>=0\" is false"), std::string::npos);
    ASSERT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(sink.Events()[0], "log r-3:");
}

TEST_F(StatsTest, LogLineIsCutAndNeverUsedAsAFormat) {
    TraceCapture trace;
    link.Log("%s", "100%d %s");
    link.Log("%s", std::string(600, 'x').c_str());
    ASSERT_EQ(sink.Events().size(), 2u);
    EXPECT_EQ(sink.Events()[0], "log 100%d %s");
    EXPECT_EQ(sink.Events()[1], "log " + std::string(510, 'x'));
    EXPECT_EQ(trace.Text(), "100%d %s\n" + std::string(510, 'x') + "\n");
}

}  // namespace
