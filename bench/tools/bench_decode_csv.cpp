// orvane-tool decode --csv of one hour of stream at the line rate (265 000 frames, 2% of them
// damaged), from a raw file and from a capture of 48-byte reads 25 ms apart (what the reader
// gets at 19200 baud). The verb runs in-process with its output going to /dev/null; the
// figure to read is the time per iteration, against the 150 ms the hour may take.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/capture_file.h"
#include "tools/simulate_stream.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int kHourOfFrames = 265000;
constexpr std::size_t kReadSize = 48;
constexpr int64_t kReadIntervalNs = 25000000;

struct Inputs {
    std::string raw;
    std::string capture;
};

const Inputs& HourOfStream() {
    static const Inputs inputs = [] {
        StreamOptions options;
        options.corrupt = 0.01;
        options.noise = 0.01;
        FrameStream stream(options);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kHourOfFrames; ++i) stream.Next(bytes);
        const std::string base = "/tmp/orvane-bench." + std::to_string(::getpid());
        Inputs made{base + ".bin", base + ".pcap"};
        FILE* raw = std::fopen(made.raw.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), raw);
        std::fclose(raw);
        CaptureWriter writer;
        int error = 0;
        writer.Open(made.capture, error);
        int64_t time = 1700000000000000000;
        for (std::size_t at = 0; at < bytes.size(); at += kReadSize, time += kReadIntervalNs) {
            const auto n = static_cast<uint32_t>(std::min(kReadSize, bytes.size() - at));
            writer.Write(bytes.data() + at, n, time);
        }
        writer.Close(error);
        return made;
    }();
    return inputs;
}

// Runs `orvane-tool decode --csv path` with standard output and error on /dev/null.
void DecodeCsv(benchmark::State& state, const std::string& path) {
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    std::string program = "orvane-tool", verb = "decode", csv = "--csv", file = path;
    char* argv[] = {program.data(), verb.data(), csv.data(), file.data(), nullptr};
    int status = 0;
    for (auto _ : state) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        status |= RunTool(4, argv);
        std::fflush(stdout);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
    }
    ::close(null);
    ::close(savedOut);
    ::close(savedErr);
    if (status != 0) state.SkipWithError("decode failed");
    state.counters["frames"] = kHourOfFrames;
}

void BM_DecodeCsvRawHour(benchmark::State& state) { DecodeCsv(state, HourOfStream().raw); }
void BM_DecodeCsvCaptureHour(benchmark::State& state) { DecodeCsv(state, HourOfStream().capture); }

BENCHMARK(BM_DecodeCsvRawHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCsvCaptureHour)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Inputs& inputs = HourOfStream();
    std::remove(inputs.raw.c_str());
    std::remove(inputs.capture.c_str());
    return 0;
}
