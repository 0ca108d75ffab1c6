// The player core on one hour of stream at the line rate (265 000 frames, 1% damaged, in
// 48-byte reads 25 ms apart, as the reader records them): opening it (reading the capture once
// and building its index; goal 200 ms), a seek to a random moment, from the request until the
// link and the history are those of that moment (goal 30 ms), and playing at 16x: the share of
// a core the player's thread and the receive path behind it take (goal 3%). With --gigabyte
// instead, a capture of a gigabyte opened, with the memory it took.
//
// Crafted pcapng files, opened as a recording opens: thousands to a million empty sections
// before 100 packets, and thousands of interface descriptions; and a reader's first seek to
// the last record past a million sections (the player's first jump to the end). Each is
// reported against the file's size, so the fitted complexity shows the cost is linear in it.
//
// The receiver does what the session's receive path and its playback side do with reads and
// jumps: the link, its history, the history refilled on a jump. The window is not here; see
// bench_ui_playback for the whole dashboard.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/capture_index.h"
#include "comm/capture_player.h"
#include "link/dash_sink.h"
#include "platform/capture_file.h"
#include "platform/seekable_capture.h"
#include "tests/support/crafted_captures.h"
#include "tools/simulate_stream.h"

namespace {

constexpr int kHourOfFrames = 265000;
constexpr std::size_t kReadSize = 48;
constexpr int64_t kReadEveryNs = 25'000'000;
constexpr int64_t kStartNs = 1'700'000'000'000'000'000;

const std::string& HourCapture() {
    static const std::string path = [] {
        StreamOptions options;
        options.corrupt = 0.01;
        FrameStream stream(options);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kHourOfFrames; ++i) stream.Next(bytes);
        const std::string file =
            "/tmp/orvane-bench-playback." + std::to_string(::getpid()) + ".pcap";
        CaptureWriter writer;
        int error = 0;
        if (!writer.Open(file, error)) return std::string();
        int64_t t = kStartNs;
        for (std::size_t at = 0; at < bytes.size(); at += kReadSize, t += kReadEveryNs) {
            const std::size_t n = std::min(kReadSize, bytes.size() - at);
            writer.Write(bytes.data() + at, static_cast<uint32_t>(n), t);
        }
        writer.Close(error);
        return file;
    }();
    return path;
}

std::shared_ptr<const CaptureIndex> OpenHour() {
    SeekableCapture capture;
    auto index = std::make_shared<CaptureIndex>();
    std::string error;
    if (!capture.Open(HourCapture()) || !index->Build(capture, {}, error)) return nullptr;
    return index;
}

// The session's receive path and playback side, without the session.
class Receiver : public ReadReceiver, public CapturePlayer::JumpReceiver {
  public:
    Receiver() : m_link(m_sink) { m_link.SetPacketHistory(&m_history); }

    void OnRead(const SourceRead& read) override {
        m_link.NoteRead(read.count);
        m_link.SetReceiveTime(read.monotonicNs);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    void OnSourceEnded(const SourceEnd&) override {}
    void OnJump(const DashLink::State& link, const PacketHistory& recent, uint64_t from,
                int64_t) override {
        m_history.Restart();
        PacketHistory::Entry entry;
        for (uint64_t i = from; i < recent.Count(); ++i) {
            if (recent.Read(i, entry)) m_history.Push(entry.packet, entry.timeNs);
        }
        m_link.RestoreState(link);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_jumps;
        m_landed.notify_all();
    }
    uint64_t jumps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jumps;
    }
    bool WaitForJump(uint64_t after) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_landed.wait_for(lock, std::chrono::seconds(10), [&] { return m_jumps > after; });
    }
    const PacketHistory& history() const { return m_history; }

  private:
    NullSink m_sink;
    DashLink m_link;
    PacketHistory m_history;
    std::mutex m_mutex;
    std::condition_variable m_landed;
    uint64_t m_jumps = 0;
};

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

void BM_OpenOneHour(benchmark::State& state) {
    if (HourCapture().empty()) {
        state.SkipWithError("cannot write the capture");
        return;
    }
    std::shared_ptr<const CaptureIndex> index;
    for (auto _ : state) {
        index = OpenHour();
        benchmark::DoNotOptimize(index.get());
    }
    if (index == nullptr) {
        state.SkipWithError("the capture did not open");
        return;
    }
    state.counters["records"] = static_cast<double>(index->records());
    state.counters["checkpoints"] = static_cast<double>(index->checkpoints().size());
    state.counters["index_kB"] =
        static_cast<double>(index->checkpoints().size() * sizeof(CaptureIndex::Checkpoint) +
                            index->markers().size() * sizeof(CaptureMarker)) /
        1024;
    state.counters["markers"] = static_cast<double>(index->markers().size());
}
BENCHMARK(BM_OpenOneHour)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SeekOneHour(benchmark::State& state) {
    const auto index = OpenHour();
    if (index == nullptr) {
        state.SkipWithError("the capture did not open");
        return;
    }
    Receiver receiver;
    CapturePlayer player(HourCapture(), index, receiver);
    SourceEnd error;
    if (!player.Start(receiver, error) || !receiver.WaitForJump(0)) {
        state.SkipWithError("the player did not start");
        return;
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> moment(index->firstNs(), index->lastNs());
    double worst = 0;
    for (auto _ : state) {
        const uint64_t before = receiver.jumps();
        const auto start = std::chrono::steady_clock::now();
        player.SeekTo(moment(random));
        if (!receiver.WaitForJump(before)) {
            state.SkipWithError("a seek did not land");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["history"] =
        static_cast<double>(receiver.history().Count() - receiver.history().Oldest());
    player.Stop();
}
BENCHMARK(BM_SeekOneHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One iteration: 5 s of playing at 16x from the middle of the hour.
void BM_Playback16x(benchmark::State& state) {
    const auto index = OpenHour();
    if (index == nullptr) {
        state.SkipWithError("the capture did not open");
        return;
    }
    double share = 0;
    int64_t played = 0;
    for (auto _ : state) {
        Receiver receiver;
        CapturePlayer player(HourCapture(), index, receiver);
        SourceEnd error;
        if (!player.Start(receiver, error) || !receiver.WaitForJump(0)) {
            state.SkipWithError("the player did not start");
            return;
        }
        const int64_t from = index->firstNs() + (index->lastNs() - index->firstNs()) / 2;
        player.SeekTo(from);
        receiver.WaitForJump(1);
        player.SetSpeed(16);
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        player.Play();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = (ProcessCpuSeconds() - cpu) / wall;
        played = player.status().positionNs - from;
        player.Stop();
        state.SetIterationTime(wall);
    }
    state.counters["core_percent"] = share * 100;
    state.counters["stream_s_per_s"] = static_cast<double>(played) / 1e9 / 5;
}
BENCHMARK(BM_Playback16x)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A crafted file, written once per size.
std::string CraftedFile(const char* kind, std::size_t n, const crafted::Bytes& bytes) {
    const std::string path = "/tmp/orvane-bench-" + std::string(kind) + "-" + std::to_string(n) +
                             "." + std::to_string(::getpid()) + ".pcapng";
    return crafted::WriteBytes(path, bytes) ? path : std::string();
}

const crafted::Bytes kCraftedData = {0xFF, 0xFF, 1, 2, 3, 4};

// Open and index a crafted file of `n` blocks; the file's bytes are the complexity's N.
void OpenCrafted(benchmark::State& state, const char* kind, const crafted::Bytes& bytes) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = CraftedFile(kind, n, bytes);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    std::string error;
    for (auto _ : state) {
        SeekableCapture capture;
        CaptureIndex index;
        error.clear();
        if (capture.Open(path)) index.Build(capture, {}, error);
        benchmark::DoNotOptimize(index.records());
    }
    if (!error.empty() && error.find("one too many") == std::string::npos)
        state.SkipWithError(error.c_str());
    state.SetComplexityN(static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    ::unlink(path.c_str());
}

void BM_OpenManySections(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    OpenCrafted(state, "sections", crafted::SectionBomb(n, 100, kCraftedData, uint64_t(kStartNs)));
}
BENCHMARK(BM_OpenManySections)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Up to one more than a capture may describe: the last size is refused, as fast.
void BM_OpenManyInterfaces(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    OpenCrafted(state, "interfaces", crafted::InterfaceBomb(n, kCraftedData));
}
BENCHMARK(BM_OpenManyInterfaces)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Arg((1 << 16) + 1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A reader that has read nothing yet seeks to the last record past `n` empty sections.
void BM_FirstSeekPastManySections(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const crafted::Bytes bytes = crafted::SectionBomb(n, 100, kCraftedData, uint64_t(kStartNs));
    const std::string path = CraftedFile("seek", n, bytes);
    const uint64_t last = bytes.size() - crafted::Enhanced(false, 0, 0, kCraftedData).size();
    for (auto _ : state) {
        SeekableCapture capture;
        CaptureRecordAt record;
        if (!capture.Open(path) || !capture.Seek(last) ||
            capture.Read(record) != SeekableCapture::kRecord) {
            state.SkipWithError("the last record was not read");
            break;
        }
    }
    state.SetComplexityN(static_cast<int64_t>(bytes.size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_FirstSeekPastManySections)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

// --gigabyte: a capture of a gigabyte (the hour's records again and again, about 115 hours of
// stream) opened as a recording opens: how long it takes and what it costs in memory, which
// must stay a small fraction of the file.
long PeakRssKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    if (status != nullptr) std::fclose(status);
    return kb;
}

int OpenGigabyte() {
    const std::string path = "/tmp/orvane-bench-gigabyte." + std::to_string(::getpid()) + ".pcap";
    {
        StreamOptions options;
        options.corrupt = 0.01;
        FrameStream stream(options);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kHourOfFrames; ++i) stream.Next(bytes);
        CaptureWriter writer;
        int error = 0;
        if (!writer.Open(path, error)) return 1;
        int64_t t = kStartNs;
        uint64_t written = 24;
        while (written < (uint64_t{1} << 30)) {
            for (std::size_t at = 0; at < bytes.size(); at += kReadSize, t += kReadEveryNs) {
                const std::size_t n = std::min(kReadSize, bytes.size() - at);
                writer.Write(bytes.data() + at, static_cast<uint32_t>(n), t);
                written += 16 + n;
            }
        }
        if (!writer.Close(error)) return 1;
        std::printf("wrote %.2f GB\n", static_cast<double>(written) / (1 << 30));
    }
    const long before = PeakRssKb();
    const auto start = std::chrono::steady_clock::now();
    SeekableCapture capture;
    CaptureIndex index;
    std::string error;
    const bool opened = capture.Open(path) && index.Build(capture, {}, error);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%s in %.2f s: %llu records, %.1f hours, %zu checkpoints, %zu markers; peak RSS "
        "%.1f MB before, %.1f MB after\n",
        opened ? "opened" : error.c_str(), seconds,
        static_cast<unsigned long long>(index.records()),
        static_cast<double>(index.lastNs() - index.firstNs()) / 3.6e12, index.checkpoints().size(),
        index.markers().size(), before / 1024.0, PeakRssKb() / 1024.0);
    ::unlink(path.c_str());
    return opened ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--gigabyte") == 0) return OpenGigabyte();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!HourCapture().empty()) ::unlink(HourCapture().c_str());
    return 0;
}
