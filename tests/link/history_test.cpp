// The history of accepted packets: what reaches it, in what order and with what time; every
// reader (plot, health window, ...) sees every accepted packet in order; a reader that falls
// behind or stops reading loses only the oldest and never holds up the receive path; and a
// reader racing the writer never sees a torn packet.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/dash_link.h"
#include "link/packet_history.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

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

// The receive path on a thread of its own, as the reader runs it: `packets` frames with
// sequence numbers 0, 1, ... and their number in bytes 0, 2 and 4, in reads of 1 to 7
// frames, every tenth frame with a bad CRC.
void ReceiveOnThread(DashLink& link, int packets, std::thread& thread) {
    thread = std::thread([&link, packets] {
        Bytes read;
        int inRead = 0;
        for (int k = 0; k < packets; ++k) {
            Bytes packet = MakePacket(k & 0xFF, {{0, static_cast<uint8_t>(k)},
                                                 {2, static_cast<uint8_t>(k >> 8)},
                                                 {4, static_cast<uint8_t>(k >> 16)}});
            if (k % 10 == 9) packet[kCrcLow] ^= 1;
            const Bytes frame = Frame(packet);
            read.insert(read.end(), frame.begin(), frame.end());
            if (++inRead == 1 + k % 7 || k == packets - 1) {
                link.SetReceiveTime(k);
                link.RxProcessBytes(static_cast<int>(read.size()), read.data());
                read.clear();
                inRead = 0;
            }
        }
    });
}

// What a reader polling the history sees: each packet's number from bytes 0, 2 and 4.
int PacketNumber(const PacketHistory::Entry& e) {
    return e.packet[0] | e.packet[2] << 8 | e.packet[4] << 16;
}

TEST(PacketHistory, EveryReaderGetsEveryAcceptedPacketInOrder) {
    RecordingSink sink;
    DashLink link(sink);
    PacketHistory history;
    link.SetPacketHistory(&history);
    const int packets = 30000;  // fewer than the capacity: nobody may lose anything
    std::atomic<bool> receiving{true};
    std::vector<int> seen[2];
    std::thread readers[2];
    for (int r = 0; r < 2; ++r) {
        readers[r] = std::thread([&, r] {
            uint64_t next = 0;
            while (receiving.load() || next < history.Count()) {
                PacketHistory::Entry e;
                for (const uint64_t count = history.Count(); next < count; ++next) {
                    ASSERT_TRUE(history.Read(next, e));
                    seen[r].push_back(PacketNumber(e));
                    // The second reader is slow: it yields after every packet.
                    if (r == 1) std::this_thread::yield();
                }
            }
        });
    }
    std::thread receiver;
    ReceiveOnThread(link, packets, receiver);
    receiver.join();
    receiving = false;
    for (std::thread& t : readers) t.join();

    // Every tenth frame is dropped for its CRC; the sequence goes on behind it.
    std::vector<int> accepted;
    for (int k = 0; k < packets; ++k) {
        if (k % 10 != 9) accepted.push_back(k);
    }
    EXPECT_EQ(history.Count(), accepted.size());
    EXPECT_EQ(link.Stat(kStatRxOk), static_cast<int32_t>(accepted.size()));
    EXPECT_EQ(seen[0], accepted);
    EXPECT_EQ(seen[1], accepted);
}

TEST(PacketHistory, AReaderThatStopsReadingDoesNotHoldUpTheReceivePath) {
    RecordingSink sink;
    DashLink link(sink);
    PacketHistory history;
    link.SetPacketHistory(&history);
    // A reader parked until the receive path has finished: had the path waited for it, the
    // two would wait for each other forever.
    std::mutex mutex;
    std::condition_variable wake;
    bool received = false;
    std::vector<int> seen;
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return received; });
        PacketHistory::Entry e;
        for (uint64_t i = history.Oldest(); i < history.Count(); ++i) {
            ASSERT_TRUE(history.Read(i, e));
            seen.push_back(PacketNumber(e));
        }
    });
    const int packets = 3 * static_cast<int>(PacketHistory::kCapacity) / 2;
    std::thread receiver;
    ReceiveOnThread(link, packets, receiver);
    receiver.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        received = true;
    }
    wake.notify_one();
    reader.join();

    // What it finds is the newest packets the history holds, still in order.
    ASSERT_EQ(seen.size(), PacketHistory::kCapacity);
    EXPECT_EQ(seen.back(), packets - 1 - (packets % 10 == 0 ? 1 : 0));
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << i;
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
