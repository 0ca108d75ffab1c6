// Packet acceptance: CRC, then sequence, then the team and channel filters; the first test
// that fails decides. The expected sequence number follows every packet, good or bad.
#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"

// Raises exactly one counter per packet, according to the branch taken; only the last branch
// reaches the history and the dashboard. A filter or an expected sequence of -1 switches its test
// off.
void DashLink::RxProcessPacket(const uint8_t* packet, int n) {
    const int seq = packet[kSequence];
    uint8_t low = 0;
    uint8_t high = 0;
    CheckCrc(packet, n, low, high);
    if (low != 0 || high != 0) {
        IncStat(kStatBadCk);
        if (verbosity() <= 1) {
            Log("bad CRC: %02X:%02X", high, low);
            DumpPacket(packet, n, 'k');
        }
    } else if (m_expectedSeq != -1 && m_expectedSeq != seq) {
        IncStat(kStatWrongPkt);
        if (verbosity() <= 1) {
            Log("bad pkt sequence: expected #%d got #%d", m_expectedSeq, seq);
            DumpPacket(packet, n, '#');
        }
    } else if (m_teamFilter != -1 && m_teamFilter != TeamNumber(packet)) {
        IncStat(kStatWrongTm);
        if (verbosity() == 0) DumpPacket(packet, n, 't');
    } else if (m_channelFilter != -1 && m_channelFilter != Channel(packet)) {
        IncStat(kStatWrongCh);
        if (verbosity() == 0) DumpPacket(packet, n, 'c');
    } else {
        // PacketFeed recognises an accepted packet by this counter changing, so no other branch
        // may raise it.
        IncStat(kStatRxOk);
        if (verbosity() == 0) DumpPacket(packet, n, '$');
        if (m_history != nullptr) m_history->Push(packet, m_receiveTimeNs);
        UpdateDashboard(n, packet);
    }
    // Wraps from 255 to 0. If 7 was expected and 9 arrives, 9 is rejected but 10 is expected next,
    // so one gap costs a single packet.
    m_expectedSeq = (seq + 1) & 0xFF;
}

void DashLink::RxProcessError(uint32_t errors) {
    Trace("RxProcessError %d\n", static_cast<int>(errors));
    IncStat(kStatCommErr);
}
