// The receive framer: finds 0xFF 0xFF, gathers the 24 bytes behind it and hands each complete
// packet to acceptance before looking at the next byte.
#include <algorithm>
#include <cstring>

#include "link/dash_link.h"
#include "link/dash_packet.h"

void DashLink::RxProcessBytes(int n, const uint8_t* bytes) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + (n > 0 ? n : 0);
    while (p < end) {
        // A byte other than 0xFF can only be stored and, as the 24th, complete a packet or a
        // runt; so the run of such bytes up to the 24th is stored in one copy.
        const auto room = static_cast<std::size_t>(kPacketSize - m_rxFill);
        const std::size_t span = std::min(room, static_cast<std::size_t>(end - p));
        const auto* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, span));
        const std::size_t plain = ff != nullptr ? static_cast<std::size_t>(ff - p) : span;
        if (plain > 0) {
            std::memcpy(m_rxBuffer + m_rxFill, p, plain);
            m_rxFill += static_cast<int32_t>(plain);
            m_rxPrevByte = p[plain - 1];
            p += plain;
            if (m_rxFill >= kPacketSize) RxPacketComplete();
            continue;
        }

        // One 0xFF.
        m_rxBuffer[m_rxFill++] = 0xFF;
        if (m_rxPrevByte == 0xFF && m_rxFill > 1) {
            IncStat(kStatRxAttn);
            if (m_rxInSync || m_rxFill > 2) {
                CountRunt();
                if (verbosity() <= 1) DumpPacket(m_rxBuffer, m_rxFill - 2, m_rxInSync ? 'r' : '?');
            }
            m_rxFill = 0;
            m_rxInSync = 1;
            m_rxSeeking = 0;
        } else if (m_rxFill >= kPacketSize) {
            RxPacketComplete();
        }
        m_rxPrevByte = 0xFF;
        ++p;
    }
}

void DashLink::RxPacketComplete() {
    if (m_rxInSync) {
        RxProcessPacket(m_rxBuffer, m_rxFill);
        m_rxInSync = 0;
    } else {
        if (verbosity() <= 1) DumpPacket(m_rxBuffer, m_rxFill, '?');
        CountRunt();
    }
    m_rxFill = 0;
}

void DashLink::CountRunt() {
    IncStat(kStatRunt);
    if (m_rxSeeking)
        m_unsyncedRunts.store(m_unsyncedRunts.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
}
