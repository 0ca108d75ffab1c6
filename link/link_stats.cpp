// Counters, the statistics text and the packet log.
#include <cstddef>
#include <cstdio>

#include "base/diag.h"
#include "link/dash_link.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

const char* const kStatNames[kStatCount] = {"txcnt",   "rxattn",   "rxok",    "badck",
                                            "runt",    "wrg-pkt#", "wrg-ch#", "wrg-tm#",
                                            "commerr", "rxlen",    "rxlenpk"};

void DashLink::IncStat(int which) {
    ORV_ASSERT_AS(which >= 0 && which < kStatCount, "which >= 0 && which < NSTATS");
    if (which < 0 || which >= kStatCount) return;
    // Only the reader thread counts, so a plain load and store loses nothing and spares the
    // locked instruction; a reset racing with it may be undone, which the counters allow.
    auto& stat = m_stats[which];
    stat.store(stat.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

int32_t DashLink::Stat(int which) const {
    if (which < 0 || which >= kStatCount) return 0;
    return m_stats[which].load(std::memory_order_relaxed);
}

void DashLink::ResetStats() {
    for (auto& stat : m_stats) stat.store(0, std::memory_order_relaxed);
    m_unsyncedRunts.store(0, std::memory_order_relaxed);
    ShowStats();
}

void DashLink::ShowStats() {
    const unsigned calls = ++m_showStatsCalls;
    if (calls % 20 != 0) return;
    char text[1024];
    FormatStatsText(text);
    m_sink.SetStatsText(text);
}

void DashLink::FormatStatsText(char (&text)[1024]) const {
    std::snprintf(text, sizeof text,
                  "txcnt %-8d\trxattn %-8d\trxok %-8d\tbadck %-8d\r\n"
                  "runt %-8d\twrg-pkt# %-8d\twrg-ch# %-8d\twrg-tm# %-8d\r\n"
                  "commerr %-8d\trxlen %-8d\trxlenpk %-8d",
                  Stat(0), Stat(1), Stat(2), Stat(3), Stat(4), Stat(5), Stat(6), Stat(7), Stat(8),
                  Stat(9), Stat(10));
}

void DashLink::NoteRead(uint32_t count) {
    m_stats[kStatRxLen].store(static_cast<int32_t>(count), std::memory_order_relaxed);
    const auto peak = static_cast<uint32_t>(m_stats[kStatRxLenPk].load(std::memory_order_relaxed));
    if (count > peak) {
        m_stats[kStatRxLenPk].store(static_cast<int32_t>(count), std::memory_order_relaxed);
    }
}

void DashLink::DumpPacket(const uint8_t* bytes, int n, char tag) {
    ORV_ASSERT_AS(n >= 0, "n>=0");
    char buf[512];
    int head = std::snprintf(buf, sizeof buf, "%c%d:", tag, n);
    char* p = buf + head;
    char* const end = buf + sizeof buf;
    for (int i = 0; i < n; ++i) {
        if (end - p > 2) {  // two digits and the terminating zero
            p[0] = kHexDigits[bytes[i] >> 4];
            p[1] = kHexDigits[bytes[i] & 0x0F];
            p += 2;
            *p = '\0';
        } else {
            p = end;  // the byte does not fit: report it and keep the line as it stands
        }
        ORV_ASSERT_AS(static_cast<std::size_t>(p - buf) < sizeof(buf), "p-buf < sizeof(buf)");
        if (p == end) break;
    }
    Log("%s", buf);
}
