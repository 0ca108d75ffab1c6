// bench_replay_memory [--mb N] [--tool PATH] [--keep FILE]: what replaying a large capture
// costs. It writes a capture of N MB (default 1024) of 1024-byte reads 25 ms apart, then runs
// `orvane-tool replay --fast --out -` and `orvane-tool decode` on it and prints, for each, the
// time to the first byte of output, the whole run's time and the peak resident memory (from
// wait4). Replay reads the capture as it goes, so its memory stays that of a few records
// whatever the capture's size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture_file.h"
#include "tools/simulate_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSize = 1024;
constexpr int64_t kReadIntervalNs = 25000000;

bool WriteCapture(const std::string& path, long long megabytes) {
    FrameStream stream(StreamOptions{});
    std::vector<uint8_t> bytes;
    while (bytes.size() < (std::size_t{1} << 20)) stream.Next(bytes);
    CaptureWriter writer;
    int error = 0;
    if (!writer.Open(path, error)) {
        std::fprintf(stderr, "bench_replay_memory: cannot write %s: %s\n", path.c_str(),
                     std::strerror(error));
        return false;
    }
    const long long records = megabytes * (1 << 20) / static_cast<long long>(kReadSize + 16);
    int64_t time = 1700000000000000000;
    for (long long i = 0; i < records; ++i, time += kReadIntervalNs) {
        const std::size_t at = static_cast<std::size_t>(i) * kReadSize % (bytes.size() - kReadSize);
        writer.Write(bytes.data() + at, kReadSize, time);
        if (i % 4096 == 0 && !writer.Flush(error)) break;
    }
    if (!writer.Close(error)) {
        std::fprintf(stderr, "bench_replay_memory: cannot write %s: %s\n", path.c_str(),
                     std::strerror(error));
        return false;
    }
    return true;
}

struct Run {
    double firstByteSeconds = -1;
    double totalSeconds = 0;
    long peakKb = 0;
    unsigned long long bytes = 0;
    int status = -1;
};

// Runs `argv`, reading its standard output to the end.
Run Measure(const std::vector<std::string>& args) {
    Run run;
    int out[2];
    if (::pipe(out) != 0) return run;
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
        if (run.bytes == 0) {
            run.firstByteSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        run.bytes += static_cast<unsigned long long>(n);
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage = {};
    ::wait4(child, &status, 0, &usage);
    run.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void Print(const char* what, const Run& run) {
    std::printf("%-8s first byte %7.3f s, whole run %7.2f s, peak RSS %8.1f MB, %llu bytes out%s\n",
                what, run.firstByteSeconds, run.totalSeconds,
                static_cast<double>(run.peakKb) / 1024, run.bytes,
                run.status == 0 ? "" : " (failed)");
}

}  // namespace

int main(int argc, char** argv) {
    long long megabytes = 1024;
    std::string tool = ORVANE_TOOL;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--tool") == 0) tool = argv[i + 1];
        if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    }
    if (megabytes < 1) megabytes = 1;
    const std::string path =
        keep.empty() ? "/tmp/orvane-replay-bench." + std::to_string(::getpid()) + ".pcap" : keep;
    std::printf("capture: %lld MB of %zu-byte reads, %s\n", megabytes, kReadSize, path.c_str());
    if (!WriteCapture(path, megabytes)) return 1;
    Print("replay", Measure({tool, "replay", "--fast", "--out", "-", path}));
    Print("decode", Measure({tool, "decode", path}));
    if (keep.empty()) std::remove(path.c_str());
    return 0;
}
