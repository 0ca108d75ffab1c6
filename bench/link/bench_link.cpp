// Throughput of the receive path: a realistic frame stream (good frames with slowly changing
// values, 5% damaged) through RxProcessBytes into a sink that does nothing, against a baseline
// that only reads the same bytes. Prints the link/baseline ratio after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "link/dash_link.h"
#include "link/dash_packet.h"

namespace {

constexpr int kFrames = 40000;  // about 1 MB, 8.7 minutes of line time
constexpr int kFrameSize = kPacketSize + 2;
constexpr std::size_t kReadSize = 1024;  // the reader thread's largest read

// Built once, on first use, from a fixed seed, so the link and the baseline read identical bytes
// and runs can be compared.
const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> stream = [] {
        std::mt19937 rng(2024);
        std::vector<uint8_t> out;
        out.reserve(kFrames * kFrameSize);
        uint8_t p[kPacketSize] = {};
        int analog[13] = {};
        const int analogBytes[13] = {0, 2, 4, 6, 8, 10, 12, 16, 18, 19, 20, 21, 22};
        for (int i = 0; i < 13; ++i) analog[i] = 100 + 10 * i;
        p[kTeamHigh] = 0x01;
        p[kTeamLow] = 0x2C;
        p[kChannel] = 7;
        p[kBattery] = 200;
        p[kStatusBits] = 0x44;  // Valid Rx, Basic Run
        for (int f = 0; f < kFrames; ++f) {
            for (int i = 0; i < 13; ++i) {
                // A slow random walk: about one frame in four moves a value by -1, 0 or 1. The
                // clamp at 254 keeps these values from ever being 0xFF, the byte the frame marker
                // is made of.
                if (rng() % 4 == 0) analog[i] = std::clamp(analog[i] + int(rng() % 3) - 1, 0, 254);
                p[analogBytes[i]] = static_cast<uint8_t>(analog[i]);
            }
            if (rng() % 50 == 0) p[kSwitches1to8] ^= static_cast<uint8_t>(1 << rng() % 8);
            if (rng() % 50 == 0) p[kSwitches9to16] ^= static_cast<uint8_t>(1 << rng() % 8);
            if (rng() % 20 == 0) p[kFeedbackBits] = static_cast<uint8_t>(rng() & 0x55);
            if (rng() % 500 == 0) --p[kBattery];
            p[kSequence] = static_cast<uint8_t>(f);
            // Sealed after the last field change and before the copy, so the seal belongs to the
            // values actually sent.
            SealPacket(p);
            const std::size_t start = out.size();
            out.push_back(0xFF);
            out.push_back(0xFF);
            out.insert(out.end(), p, p + kPacketSize);
            if (rng() % 20 == 0) {  // line damage: one bit of the frame, marker included
                // Flips one of the frame's 208 bits after sealing. Only the copy in `out` is
                // changed, so the damage does not carry over into the next frame.
                out[start + rng() % kFrameSize] ^= static_cast<uint8_t>(1 << rng() % 8);
            }
        }
        return out;
    }();
    return stream;
}

void SetCounters(benchmark::State& state, const std::vector<uint8_t>& stream) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    // An inverted rate is time per frame: 10 passes of 40000 frames in 0.1 s show as 250 ns.
    state.counters["packet"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LinkRxProcessBytes(benchmark::State& state) {
    const auto& stream = Stream();
    NullSink sink;
    DashLink link(sink);
    link.SetSkipFrames(8);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            const std::size_t n = std::min(kReadSize, stream.size() - at);
            link.RxProcessBytes(static_cast<int>(n), stream.data() + at);
        }
    }
    benchmark::DoNotOptimize(link.Stat(kStatRxOk));
    state.counters["accepted"] = static_cast<double>(link.Stat(kStatRxOk)) /
                                 static_cast<double>(state.iterations()) / kFrames;
    SetCounters(state, stream);
}
BENCHMARK(BM_LinkRxProcessBytes);

void BM_BaselineReadBytes(benchmark::State& state) {
    const auto& stream = Stream();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            const std::size_t n = std::min(kReadSize, stream.size() - at);
            const uint8_t* chunk = stream.data() + at;
            // Makes the compiler treat each chunk's address as unknown, so it cannot merge the
            // chunks or work out the sum beforehand.
            benchmark::DoNotOptimize(chunk);
            for (std::size_t i = 0; i < n; ++i) sum += chunk[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    SetCounters(state, stream);
}
BENCHMARK(BM_BaselineReadBytes);

// Console output as usual, plus the bytes/s of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Called as results come in. With repetitions the single runs are stored first, and the mean,
    // reported after them, overwrites their value.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // With repetitions, the mean stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
        }
    }
    // Bytes per second by benchmark function name; main looks the rates up by the same names.
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter has no entry, so the lookup yields 0 and the ratio is not
    // printed.
    const double link = reporter.rates["BM_LinkRxProcessBytes"];
    const double baseline = reporter.rates["BM_BaselineReadBytes"];
    if (link > 0 && baseline > 0) {
        std::printf("link %.1f MB/s, baseline %.1f MB/s, link/baseline %.3f\n", link / 1e6,
                    baseline / 1e6, link / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
