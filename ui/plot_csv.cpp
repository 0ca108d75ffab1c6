#include "ui/plot_csv.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "session/stream_model.h"
#include "ui/plot_signals.h"

namespace {

// The decode tool's column order: team, channel and the battery come before the 45 signals.
int DecodeColumnRank(int id) {
    // Signal IDs are never negative here, so negative ranks sort ahead of them all.
    if (id == kPlotTeam) return -3;
    if (id == kPlotChannel) return -2;
    if (id == kPlotBattery) return -1;
    return id;
}

constexpr int64_t kNsPerSecond = 1'000'000'000;

// To the nanosecond, as decode writes them. Integer arithmetic only: printf's %f would follow
// the user's locale, which Qt sets.
void AppendSeconds(std::string& out, int64_t ns) {
    char text[32];
    // The fraction is padded to nine digits: 1'050'000'000 ns gives "1.050000000", where an
    // unpadded one would read as 1.5.
    std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(ns / kNsPerSecond),
                  static_cast<long long>(ns % kNsPerSecond));
    out += text;
}

void AppendUtc(std::string& out, int64_t unixNs) {
    const time_t seconds = static_cast<time_t>(unixNs / kNsPerSecond);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm counts years from 1900 and months from 0.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long long>(unixNs % kNsPerSecond));
    out += text;
}

}  // namespace

std::string PlotCsv(const std::vector<PacketHistory::Entry>& entries,
                    const std::vector<int>& signalIds, int64_t realtimeOffsetNs) {
    std::vector<int> columns;
    for (int id : signalIds) {
        if (id >= 0 && id < kPlotSignalCount) columns.push_back(id);
    }
    std::sort(columns.begin(), columns.end(),
              [](int a, int b) { return DecodeColumnRank(a) < DecodeColumnRank(b); });

    std::string out = "time,utc,sequence";
    for (int id : columns) out.append(",").append(CsvColumnName(id));
    out += '\n';
    // Without entries the header stands alone, and there is no first time to count from.
    if (entries.empty()) return out;
    const int64_t first = entries.front().timeNs;
    for (const PacketHistory::Entry& e : entries) {
        AppendSeconds(out, e.timeNs - first);
        out += ',';
        AppendUtc(out, e.timeNs + realtimeOffsetNs);
        out += ',';
        out += std::to_string(e.packet[kSequence]);
        for (int id : columns) out.append(",").append(PlotValueText(e.packet, id));
        out += '\n';
    }
    return out;
}
