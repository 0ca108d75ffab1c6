// orvane-tool report of one hour of stream, the whole process as a user runs it: the
// simulator's stream at the line rate with 1 % of frames dropped, damaged and noisy each, a
// battery sagging over the hour and a dropout every ten minutes, as a capture of 48-byte reads
// 25 ms apart (what the reader gets at 19200 baud), with the default alarm rules. The figure
// to read is the wall time per run, against the 1 s the hour may take; the counters give the
// child's CPU time and peak memory (from wait4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "platform/capture_file.h"
#include "tools/simulate_stream.h"

extern char** environ;

namespace {

constexpr double kHourSeconds = 3600;
constexpr std::size_t kReadSize = 48;
constexpr int64_t kReadIntervalNs = 25'000'000;
constexpr int64_t kDropoutEveryNs = 600'000'000'000;
constexpr int64_t kDropoutNs = 3'000'000'000;

struct Files {
    std::string capture;
    std::string rules;
    std::string page;
};

const Files& HourOfStream() {
    static const Files files = [] {
        const std::string base = "/tmp/orvane-bench-report." + std::to_string(::getpid());
        Files made{base + ".pcap", base + ".ini", base + ".html"};
        StreamOptions options;
        options.drop = 0.01;
        options.corrupt = 0.01;
        options.noise = 0.01;
        options.batterySag = true;
        options.batteryOverSeconds = kHourSeconds;
        FrameStream stream(options);
        std::vector<uint8_t> bytes;
        const auto frames = static_cast<uint64_t>(kHourSeconds * options.frameRate);
        for (uint64_t i = 0; i < frames; ++i) stream.Next(bytes);
        CaptureWriter writer;
        int error = 0;
        writer.Open(made.capture, error);
        int64_t at = 0;
        for (std::size_t from = 0; from < bytes.size(); from += kReadSize, at += kReadIntervalNs) {
            // The device away for a while: the reads meant for it are lost.
            if (at % kDropoutEveryNs < kDropoutNs && at > kDropoutNs) continue;
            const auto n = static_cast<uint32_t>(std::min(kReadSize, bytes.size() - from));
            writer.Write(bytes.data() + from, n, 1'700'000'000'000'000'000 + at);
        }
        writer.Close(error);
        std::string reason;
        SaveAlarmRules(made.rules, DefaultAlarmRules(), reason);
        return made;
    }();
    return files;
}

void BM_ReportOfAnHour(benchmark::State& state) {
    const Files& files = HourOfStream();
    std::vector<std::string> args = {ORVANE_TOOL, "report",   "--rules",    files.rules,
                                     "-o",        files.page, files.capture};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    double cpuSeconds = 0;
    long peakKb = 0;
    int failed = 0;
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            ++failed;
            continue;
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) state.SkipWithError("orvane-tool report failed");
    state.counters["cpu_s"] = benchmark::Counter(cpuSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
}

BENCHMARK(BM_ReportOfAnHour)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Files& files = HourOfStream();
    for (const std::string& path : {files.capture, files.rules, files.page}) {
        std::remove(path.c_str());
    }
    return 0;
}
