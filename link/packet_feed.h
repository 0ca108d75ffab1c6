// Feeds reads to a link as the reader thread does and names every packet the link accepts,
// with its place in the stream: what the decode tool's CSV rows and a recording's CSV export
// are made from. The framer delivers a packet on its last byte, when its fill count reaches
// 24, so the bytes go in pieces that bring the fill count exactly to 24 unless a marker
// restarts it; a piece then delivers at most one packet, at its end, and that packet is the
// last 24 bytes fed.
//
// Pure C++; one thread at a time, the one feeding the link.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "link/dash_link.h"
#include "link/dash_packet.h"

class PacketFeed {
  public:
    explicit PacketFeed(DashLink& link) : m_link(link) {}

    // Goes on from a saved place: the link was given `state`, which held `position` stream
    // bytes fed and `accepted` packets. The partial frame the state holds ends the bytes
    // kept, so a packet it completes comes out whole.
    void Resume(const DashLink::State& state, uint64_t position, uint64_t accepted) {
        m_position = position;
        m_accepted = accepted;
        std::memset(m_last, 0, sizeof m_last);
        const int fill = std::clamp(state.rxFill, 0, kPacketSize - 1);
        std::memcpy(m_last + kPacketSize - fill, state.rxBuffer, static_cast<std::size_t>(fill));
    }

    // Feeds one read. `onPacket(index, offset, packet)` is called for each packet accepted:
    // its 1-based count, the stream position of its first byte after the FF FF marker, and
    // its kPacketSize bytes (valid during the call).
    template <typename OnPacket>
    void Feed(const uint8_t* bytes, uint32_t count, OnPacket&& onPacket) {
        m_link.NoteRead(count);
        for (uint32_t at = 0; at < count;) {
            const auto room = static_cast<uint32_t>(kPacketSize - m_link.RxFillCount());
            const uint32_t piece = std::min(room, count - at);
            const int32_t before = m_link.Stat(kStatRxOk);
            m_link.RxProcessBytes(static_cast<int>(piece), bytes + at);
            KeepLast(bytes + at, piece);
            at += piece;
            m_position += piece;
            if (m_link.Stat(kStatRxOk) != before) {
                onPacket(++m_accepted, m_position - kPacketSize,
                         static_cast<const uint8_t*>(m_last));
            }
        }
    }

    uint64_t position() const { return m_position; }
    uint64_t accepted() const { return m_accepted; }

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
    uint64_t m_position = 0;
    uint64_t m_accepted = 0;
    uint8_t m_last[kPacketSize] = {};  // the last 24 bytes fed
};
