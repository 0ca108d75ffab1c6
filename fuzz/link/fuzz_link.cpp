// libFuzzer entry point for the dashboard link. The input's first bytes choose the packet log
// level, the display rate, a chunking seed and whether the rest is raw line bytes or packets
// to be framed with a valid CRC (so the decoder is reached too). Each input runs twice, once
// in chunks derived from the seed and once a byte at a time; both runs must make the same
// calls and counts, every call must name a control of the window's plan, the framer must
// never hold more than one packet, and no assertion may fire.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/voltage_text.h"
#include "settings/display_rate.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void FailOnAssertion(const char* text, std::size_t) {
    Check(std::strstr(text, "ASSERTION FAILED") == nullptr);
}

// Validates every call against the control plan and folds it into a digest.
class CheckingSink : public DashSink {
  public:
    const DashLink* link = nullptr;
    uint64_t digest = 1469598103934665603ull;

    void ShowLed(int led, int color) override {
        Check(led >= 0 && led < kLedCount && color >= 0 && color < kLedColorCount);
        Check(color == LedColors[led][link->LedState(led)]);
        Check(link->RxFillCount() <= kPacketSize);
        Mix(1, led, color);
    }
    void ShowNumber(int readout, unsigned value) override {
        Check((readout >= 0 && readout < kAnalogCount) || readout == kReadoutTeam ||
              readout == kReadoutChannel);
        Check(readout == kReadoutTeam      ? value <= 4095
              : readout == kReadoutChannel ? value <= 63
                                           : value <= 255);
        Mix(2, readout, static_cast<int>(value));
    }
    void ShowVoltage(const char* text) override {
        const std::size_t length = std::strlen(text);
        Check(length == 3 || length == 4);
        Mix(3, kReadoutVoltage, static_cast<int>(length));
        for (std::size_t i = 0; i < length; ++i) Mix(4, text[i], 0);
    }
    void Log(const char* line) override {
        const std::size_t length = std::strlen(line);
        Check(length > 0 && length <= 510);
        for (std::size_t i = 0; i < length; ++i) Mix(5, line[i], 0);
    }
    void SetStatsText(const char*) override {}

  private:
    void Mix(int kind, int a, int b) {
        for (int v : {kind, a, b}) digest = (digest ^ static_cast<uint32_t>(v)) * 1099511628211ull;
    }
};

struct Run {
    uint64_t digest;
    int32_t stats[kStatCount];
};

Run Feed(const std::vector<uint8_t>& stream, int verbosity, int skipFrames, uint32_t seed,
         bool byteByByte) {
    CheckingSink sink;
    DashLink link(sink);
    sink.link = &link;
    link.set_verbosity(verbosity);
    link.SetSkipFrames(skipFrames);
    uint32_t state = seed | 1;
    for (std::size_t at = 0; at < stream.size();) {
        std::size_t chunk = 1;
        if (!byteByByte) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            chunk = 1 + state % 97;  // chunks from 1 to 97 bytes, across frame boundaries
        }
        chunk = std::min(chunk, stream.size() - at);
        link.NoteRead(static_cast<uint32_t>(chunk));
        link.RxProcessBytes(static_cast<int>(chunk), stream.data() + at);
        Check(link.RxFillCount() >= 0 && link.RxFillCount() <= kPacketSize - 1);
        at += chunk;
    }
    Run run{sink.digest, {}};
    for (int i = 0; i < kStatCount; ++i) run.stats[i] = link.Stat(i);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    SetTraceWriter(&FailOnAssertion);
    const int verbosity = data[0] % 4 - 1;  // -1..2
    const int skipFrames = DisplayRateSetting(data[1]);
    const uint32_t seed = static_cast<uint32_t>(data[2]) << 8 | data[3];
    const bool framed = (data[0] & 0x80) != 0;

    std::vector<uint8_t> stream;
    if (!framed) {
        stream.assign(data + 4, data + size);
    } else {
        // Each 24 input bytes become one sealed frame; a short tail goes out raw.
        std::size_t at = 4;
        for (; at + kPacketSize <= size; at += kPacketSize) {
            uint8_t packet[kPacketSize];
            std::memcpy(packet, data + at, kPacketSize);
            SealPacket(packet);
            stream.push_back(0xFF);
            stream.push_back(0xFF);
            stream.insert(stream.end(), packet, packet + kPacketSize);
        }
        stream.insert(stream.end(), data + at, data + size);
    }

    const Run chunked = Feed(stream, verbosity, skipFrames, seed, false);
    const Run single = Feed(stream, verbosity, skipFrames, seed, true);
    Check(chunked.digest == single.digest);
    for (int i = 0; i < kStatCount; ++i) {
        if (i != kStatRxLen && i != kStatRxLenPk) Check(chunked.stats[i] == single.stats[i]);
    }
    const int32_t* s = chunked.stats;
    Check(s[kStatRxOk] + s[kStatBadCk] + s[kStatWrongPkt] + s[kStatWrongCh] + s[kStatWrongTm] <=
          s[kStatRxAttn]);
    return 0;
}
