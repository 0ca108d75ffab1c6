// The history of accepted packets: what reaches it, in what order and with what time; what a
// reader that falls behind loses; and a reader racing the writer never sees a torn packet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "link/dash_link.h"
#include "link/packet_history.h"
#include "tests/link/recording_sink.h"

namespace {

std::vector<PacketHistory::Entry> Held(const PacketHistory& history) {
    std::vector<PacketHistory::Entry> entries;
    for (uint64_t i = history.Oldest(); i < history.Count(); ++i) {
        PacketHistory::Entry e;
        EXPECT_TRUE(history.Read(i, e)) << i;
        entries.push_back(e);
    }
    return entries;
}

TEST(PacketHistory, HoldsEveryAcceptedPacketInOrderStampedWithItsRead) {
    RecordingSink sink;
    DashLink link(sink);
    PacketHistory history;
    link.SetPacketHistory(&history);

    Bytes badCrc = MakePacket(3, {{0, 9}});
    badCrc[kCrcLow] ^= 1;
    const Bytes reads[] = {
        Concat({Frame(MakePacket(1, {{0, 10}})), Frame(MakePacket(2, {{0, 20}}))}),
        Frame(badCrc),                    // rejected: CRC
        Frame(MakePacket(7, {{0, 30}})),  // rejected: sequence
        Frame(MakePacket(8, {{0, 40}})),
    };
    int64_t time = 1000;
    for (const Bytes& read : reads) {
        link.SetReceiveTime(time += 25);
        link.RxProcessBytes(static_cast<int>(read.size()), read.data());
    }
    const std::vector<PacketHistory::Entry> held = Held(history);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].packet[0], 10);
    EXPECT_EQ(held[1].packet[0], 20);
    EXPECT_EQ(held[2].packet[0], 40);
    EXPECT_EQ(held[0].timeNs, 1025);
    EXPECT_EQ(held[1].timeNs, 1025);
    EXPECT_EQ(held[2].timeNs, 1100);
    EXPECT_EQ(std::memcmp(held[2].packet, MakePacket(8, {{0, 40}}).data(), kPacketSize), 0);
    EXPECT_FALSE(PacketHistory::IsGapBetween(held[0], held[1]));
    EXPECT_TRUE(PacketHistory::IsGapBetween(held[1], held[2]));
}

TEST(PacketHistory, AReaderThatFallsBehindLosesOnlyTheOldest) {
    PacketHistory history;
    uint8_t packet[kPacketSize] = {};
    const uint64_t total = PacketHistory::kCapacity + 10;
    for (uint64_t i = 0; i < total; ++i) {
        std::memcpy(packet, &i, sizeof i);
        history.Push(packet, static_cast<int64_t>(i));
    }
    EXPECT_EQ(history.Count(), total);
    EXPECT_EQ(history.Oldest(), 10u);
    PacketHistory::Entry e;
    EXPECT_FALSE(history.Read(9, e));
    EXPECT_FALSE(history.Read(total, e));
    ASSERT_TRUE(history.Read(10, e));
    EXPECT_EQ(e.timeNs, 10);
    ASSERT_TRUE(history.Read(total - 1, e));
    uint64_t stored = 0;
    std::memcpy(&stored, e.packet, sizeof stored);
    EXPECT_EQ(stored, total - 1);
}

TEST(PacketHistory, AReaderRacingTheWriterNeverSeesATornPacket) {
    PacketHistory history;
    const uint64_t total = 4 * PacketHistory::kCapacity;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        uint8_t packet[kPacketSize];
        for (uint64_t i = 0; i < total; ++i) {
            std::memset(packet, static_cast<int>(i & 0xFF), sizeof packet);
            std::memcpy(packet, &i, sizeof i);
            history.Push(packet, static_cast<int64_t>(i));
        }
        done = true;
    });
    uint64_t read = 0;
    uint64_t next = 0;
    while (!done.load() || next < history.Count()) {
        const uint64_t count = history.Count();
        if (next < history.Oldest()) next = history.Oldest();
        for (; next < count; ++next) {
            PacketHistory::Entry e;
            if (!history.Read(next, e)) continue;  // overtaken: skipped, never torn
            uint64_t index = 0;
            std::memcpy(&index, e.packet, sizeof index);
            ASSERT_EQ(index, next);
            ASSERT_EQ(e.timeNs, static_cast<int64_t>(next));
            for (int b = 8; b < kPacketSize; ++b) ASSERT_EQ(e.packet[b], next & 0xFF);
            ++read;
        }
    }
    writer.join();
    EXPECT_GT(read, 0u);
}

}  // namespace
