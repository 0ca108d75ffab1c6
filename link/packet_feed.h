// Runs a stream through a DashLink so that every packet it accepts is seen the moment it is
// accepted, with its place in the stream: what decode --csv writes a row for and what the remote
// publisher sends a packet message for. Owns no link; one thread at a time, like the receive
// path it stands in for.
//
// The framer delivers a packet on its 24th byte, when its fill count reaches 24, so the bytes
// go in pieces that bring the fill count exactly to 24 unless a marker restarts it: a piece
// then delivers at most one packet, at its end, and that packet is the last 24 bytes fed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "link/dash_link.h"
#include "link/dash_packet.h"

class PacketFeed {
  public:
    explicit PacketFeed(DashLink& link) : m_link(link) {}
    PacketFeed(const PacketFeed&) = delete;
    PacketFeed& operator=(const PacketFeed&) = delete;

    // Feeds `count` bytes (the read's bookkeeping, NoteRead, is the caller's) and calls
    // `onPacket(packet, index, offset)` for each packet the link accepts: its 24 bytes, its
    // 1-based count and the stream position of its first byte after the FF FF marker.
    template <typename OnPacket>
    void Feed(const uint8_t* bytes, uint32_t count, OnPacket&& onPacket) {
        for (uint32_t at = 0; at < count;) {
            const auto room = static_cast<uint32_t>(kPacketSize - m_link.RxFillCount());
            const uint32_t piece = std::min(room, count - at);
            const int32_t before = m_link.Stat(kStatRxOk);
            m_link.RxProcessBytes(static_cast<int>(piece), bytes + at);
            KeepLast(bytes + at, piece);
            at += piece;
            m_position += piece;
            if (m_link.Stat(kStatRxOk) != before) {
                onPacket(static_cast<const uint8_t*>(m_last), ++m_accepted,
                         m_position - kPacketSize);
            }
        }
    }

    // A new stream: counts and place from the start (the link's own state is the caller's).
    void Reset() {
        m_position = 0;
        m_accepted = 0;
        std::memset(m_last, 0, sizeof m_last);
    }

    long long position() const { return m_position; }  // bytes fed so far
    long long accepted() const { return m_accepted; }  // packets accepted so far

  private:
    void KeepLast(const uint8_t* bytes, uint32_t n) {
        const auto size = static_cast<uint32_t>(kPacketSize);
        if (n >= size) {
            std::memcpy(m_last, bytes + n - size, size);
        } else {
            std::memmove(m_last, m_last + n, size - n);
            std::memcpy(m_last + size - n, bytes, n);
        }
    }

    DashLink& m_link;
    long long m_position = 0;
    long long m_accepted = 0;
    uint8_t m_last[kPacketSize] = {};  // the last 24 bytes fed
};
