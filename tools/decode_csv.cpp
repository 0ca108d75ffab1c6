#include "tools/decode_csv.h"

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/voltage_text.h"

namespace {

// Source byte of LEDs 8k .. 8k+7 (bit i for LED 8k+i) and of the labelled analog values.
constexpr int kLedBytes[NLEDS / 8] = {kStatusBits, kFeedbackBits, kSwitches1to8, kSwitches9to16};
constexpr int kAnalogBytes[NLABELS - NLEDS] = {0, 2, 4, 6, 8, 10, 12, 16, 18, 19, 20, 21, 22};

}  // namespace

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
    for (int led = 0; led < NLEDS; ++led) {
        std::fprintf(out, ",%d", (p[kLedBytes[led / 8]] >> (led % 8)) & 1);
    }
    for (int index : kAnalogBytes) std::fprintf(out, ",%d", p[index]);
    std::fputc('\n', out);
}
