#include "tools/decode_csv.h"

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

void PrintCsvHeader(FILE* out) {
    std::fputs("packet,offset,sequence,team,channel,battery_raw,battery_volts", out);
    for (const char* label : _defaultLabels) std::fprintf(out, ",%s", label);
    std::fputc('\n', out);
}

void PrintCsvRow(FILE* out, long long packetIndex, long long offset, const uint8_t* p) {
    char volts[kVoltageTextSize];
    FormatVoltage(p[kBattery], volts);
    std::fprintf(out, "%lld,%lld,%d,%d,%d,%d,%s", packetIndex, offset, p[kSequence], TeamNumber(p),
                 Channel(p), p[kBattery], volts);
    for (int n = 0; n < kSignalCount; ++n) std::fprintf(out, ",%d", SignalValue(p, n));
    std::fputc('\n', out);
}
