/*
 * Keeps accepted packets in a ring of slots and reads them back without locks. Push marks a slot
 * odd, writes its words, marks it even and then raises the count. Read copies the words between
 * two looks at that mark.
 */
#include "link/packet_history.h"

#include <cstring>

PacketHistory::PacketHistory() : m_slots(new Slot[kCapacity]) {}

void PacketHistory::Push(const uint8_t* packet, int64_t timeNs) {
    const uint64_t index = m_count.load(std::memory_order_relaxed);
    Slot& slot = m_slots[index % kCapacity];
    uint64_t words[kWords];
    std::memcpy(words, packet, kPacketSize);
    std::memcpy(&words[kPacketSize / sizeof(uint64_t)], &timeNs, sizeof timeNs);

    // A reader that sees any of the new words (release) also sees the odd sequence stored
    // before them, and so knows the slot changed under it.
    slot.sequence.store(2 * index + 1, std::memory_order_relaxed);
    for (int w = 0; w < kWords; ++w) slot.words[w].store(words[w], std::memory_order_release);
    slot.sequence.store(2 * index + 2, std::memory_order_release);
    m_count.store(index + 1, std::memory_order_release);
}

bool PacketHistory::Read(uint64_t index, Entry& out) const {
    if (index < m_first.load(std::memory_order_acquire)) return false;
    const Slot& slot = m_slots[index % kCapacity];
    const uint64_t before = slot.sequence.load(std::memory_order_acquire);
    // Packet 3 needs sequence 8 here; once packet 65539 reuses the slot it holds 131080, so the
    // old index is refused.
    if (before != 2 * index + 2) return false;
    uint64_t words[kWords];
    for (int w = 0; w < kWords; ++w) words[w] = slot.words[w].load(std::memory_order_acquire);
    // The acquire loads keep this second look after the copy, so an overwrite during it is
    // noticed.
    if (slot.sequence.load(std::memory_order_relaxed) != before) return false;
    std::memcpy(out.packet, words, kPacketSize);
    std::memcpy(&out.timeNs, &words[kPacketSize / sizeof(uint64_t)], sizeof out.timeNs);
    return true;
}
