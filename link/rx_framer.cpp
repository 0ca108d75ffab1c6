// The receive framer: finds 0xFF 0xFF, gathers the 24 bytes behind it and hands each complete
// packet to acceptance before looking at the next byte.
#include "link/dash_link.h"
#include "link/dash_packet.h"

void DashLink::RxProcessBytes(int n, const uint8_t* bytes) {
    for (int i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        m_rxBuffer[m_rxFill++] = b;
        if (b == 0xFF && m_rxPrevByte == 0xFF && m_rxFill > 1) {
            IncStat(kStatRxAttn);
            if (m_rxInSync || m_rxFill > 2) {
                IncStat(kStatRunt);
                if (m_verbosity <= 1) DumpPacket(m_rxBuffer, m_rxFill - 2, m_rxInSync ? 'r' : '?');
            }
            m_rxFill = 0;
            m_rxInSync = 1;
        } else if (m_rxFill >= kPacketSize) {
            if (m_rxInSync) {
                RxProcessPacket(m_rxBuffer, m_rxFill);
                m_rxFill = 0;
                m_rxInSync = 0;
            } else {
                if (m_verbosity <= 1) DumpPacket(m_rxBuffer, m_rxFill, '?');
                IncStat(kStatRunt);
                m_rxFill = 0;
            }
        }
        m_rxPrevByte = b;
    }
}
