// The history of accepted packets: a fixed-size ring that the receive path appends to and
// any number of windows read on their own timers. It is the one seam through which features
// beyond the dashboard itself (plots, link health, the stale-data look) see the stream, so
// the reader never waits for them and none of them grows the main window.
//
// Threads: Push is called by the receive path only (one reader at a time, under the receive
// lock). Count and Read may be called from any thread at any time, lock-free: each slot is a
// small seqlock, so a reader that is overtaken by the writer notices and skips the slot
// instead of seeing a torn packet. A reader that falls behind by more than the capacity loses
// the oldest packets only; nothing it does can slow the writer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "link/dash_packet.h"

class PacketHistory {
  public:
    // 2^16 packets: almost 15 minutes at the line rate of 73.8 packets a second.
    static constexpr uint64_t kCapacity = uint64_t{1} << 16;

    struct Entry {
        uint8_t packet[kPacketSize];
        int64_t timeNs;  // when the packet was accepted, on the receive path's monotonic clock
    };

    PacketHistory();
    PacketHistory(const PacketHistory&) = delete;
    PacketHistory& operator=(const PacketHistory&) = delete;

    // Receive path: appends one accepted packet.
    void Push(const uint8_t* packet, int64_t timeNs);

    // Any thread: how many packets were ever pushed; packet i (0-based) is held while
    // Count() - i <= kCapacity.
    uint64_t Count() const { return m_count.load(std::memory_order_acquire); }
    // Any thread: copies packet `index` into `out`; false when it is not (or no longer) held.
    bool Read(uint64_t index, Entry& out) const;
    // The oldest index still held, for a reader catching up.
    uint64_t Oldest() const {
        const uint64_t count = Count();
        const uint64_t first = m_first.load(std::memory_order_acquire);
        return std::max(count > kCapacity ? count - kCapacity : 0, first);
    }

    // Receive path: the packets pushed so far are no longer held, and the next one may be
    // older than they were (a player jumped back, or the stream changed clocks). Indices go
    // on counting, so a reader's cursor stays valid; Read refuses what went before.
    void Restart() { m_first.store(Count(), std::memory_order_release); }
    // Any thread: the first index held since the last Restart (0 before any), so a reader
    // that keeps a cursor can tell that the stream was restarted under it.
    uint64_t restartIndex() const { return m_first.load(std::memory_order_acquire); }

    // True when packets were lost between two accepted packets: their sequence numbers do
    // not follow (acceptance resynchronises on every packet, so any loss shows here).
    static bool IsGapBetween(const Entry& earlier, const Entry& later) {
        return static_cast<uint8_t>(earlier.packet[kSequence] + 1) != later.packet[kSequence];
    }

  private:
    static constexpr int kWords = (kPacketSize + sizeof(int64_t)) / sizeof(uint64_t);
    struct Slot {
        // 2i+1 while packet i is being written into the slot, 2i+2 once it is there.
        std::atomic<uint64_t> sequence{0};
        std::atomic<uint64_t> words[kWords];
    };
    static_assert(kPacketSize % sizeof(uint64_t) == 0);

    std::unique_ptr<Slot[]> m_slots;
    std::atomic<uint64_t> m_count{0};  // written by Push only
    std::atomic<uint64_t> m_first{0};  // the first index held since the last Restart
};
