// What publishing costs: the simulator's stream at the line rate (40 reads and 73.8 packets a
// second) published into a real mosquitto broker on 127.0.0.1, with one remote viewer
// following it. First `orvane-tool publish --simulate` as users run it (each read sent the
// moment it arrives), then the publisher in-process with reads sent in batches of 40 ms. Prints
// the CPU share of the publisher's thread in steady state (the goal is 0.3% of a core at
// most), of the simulated port, of the tool in all, of the broker and of the viewer, and the
// viewer's delay (its arrival against the read's time) and losses.
//
//   bench_remote_publisher [--seconds S]   (default 30 for each run)
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/remote/process_cpu.h"
#include "comm/remote_publisher.h"
#include "comm/remote_source.h"
#include "tests/support/mqtt_broker.h"
#include "tools/publish_sources.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kSettleNs = 2 * kSecondNs;

int64_t RealtimeNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return int64_t{t.tv_sec} * kSecondNs + t.tv_nsec;
}

// Counts reads and how late each one arrives after it was taken.
class DelayReceiver : public ReadReceiver {
  public:
    void OnRead(const SourceRead& read) override {
        const int64_t delay = RealtimeNs() - read.unixTimeNs;
        reads.fetch_add(1, std::memory_order_relaxed);
        delaySum.fetch_add(delay, std::memory_order_relaxed);
        if (delay > delayMax.load(std::memory_order_relaxed)) delayMax.store(delay);
    }
    void OnSourceEnded(const SourceEnd&) override {}
    void Reset() {
        reads.store(0);
        delaySum.store(0);
        delayMax.store(0);
    }
    std::atomic<uint64_t> reads{0};
    std::atomic<int64_t> delaySum{0};
    std::atomic<int64_t> delayMax{0};
};

struct Forward : ReadReceiver {
    RemotePublisher* publisher = nullptr;
    void OnRead(const SourceRead& read) override { publisher->OnRead(read); }
    void OnSourceEnded(const SourceEnd&) override {}
};

void SleepNs(int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

struct Sample {
    int64_t wall, publisher, port, tool, broker, viewer;
};

// CPU of the publisher's thread, the port's, the publishing process, the broker and the
// viewer's thread over `seconds`.
Sample Measure(pid_t tool, pid_t brokerPid, const char* portThread, int seconds,
               DelayReceiver& receiver) {
    const pid_t self = ::getpid();
    const int64_t start = NowNs();
    const Sample before = {0,
                           ThreadsCpuNs(tool, "orvane-publish"),
                           ThreadsCpuNs(tool, portThread),
                           ProcessCpuNs(tool),
                           ProcessCpuNs(brokerPid),
                           ThreadsCpuNs(self, "orvane-remote")};
    receiver.Reset();
    SleepNs(int64_t{seconds} * kSecondNs);
    return {NowNs() - start,
            ThreadsCpuNs(tool, "orvane-publish") - before.publisher,
            ThreadsCpuNs(tool, portThread) - before.port,
            ProcessCpuNs(tool) - before.tool,
            ProcessCpuNs(brokerPid) - before.broker,
            ThreadsCpuNs(self, "orvane-remote") - before.viewer};
}

void Print(const char* title, const Sample& s, DelayReceiver& receiver, const RemoteStatus& a,
           const RemoteStatus& b, bool toolRun) {
    const double seconds = static_cast<double>(s.wall) / 1e9;
    const uint64_t reads = receiver.reads.load();
    std::printf("%s, %.0f s:\n", title, seconds);
    std::printf("  publisher's thread      %s  (goal: 0.3%% at most)\n",
                CoreShare(s.publisher, s.wall).c_str());
    std::printf("  simulated port's thread %s  (a serial reader's in the dashboard)\n",
                CoreShare(s.port, s.wall).c_str());
    if (toolRun) {
        std::printf("  orvane-tool publish     %s  in all\n", CoreShare(s.tool, s.wall).c_str());
    }
    std::printf("  broker (mosquitto)      %s\n", CoreShare(s.broker, s.wall).c_str());
    std::printf("  viewer's thread         %s\n", CoreShare(s.viewer, s.wall).c_str());
    std::printf(
        "  reads at the viewer     %.1f a second, %.1f ms late on average, %.1f ms at most\n",
        static_cast<double>(reads) / seconds,
        reads > 0 ? static_cast<double>(receiver.delaySum.load()) / 1e6 / static_cast<double>(reads)
                  : 0.0,
        static_cast<double>(receiver.delayMax.load()) / 1e6);
    std::printf("  lost on the way         %llu messages in %llu gaps\n",
                static_cast<unsigned long long>(b.lost - a.lost),
                static_cast<unsigned long long>(b.gaps - a.gaps));
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(2, std::atoi(argv[i + 1]));
    }
    TestBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "bench_remote_publisher: the broker did not start:\n%s",
                     broker.Log().c_str());
        return 1;
    }
    RemoteSourceOptions options;
    std::string error;
    ParseBrokerUrl(broker.url(), options.client.broker, error);
    options.name = "bench";
    DelayReceiver receiver;
    RemoteSource viewer(options);
    SourceEnd end;
    viewer.Start(receiver, end);

    // orvane-tool publish, as users run it.
    const pid_t tool =
        Spawn({ORVANE_TOOL, "publish", "--simulate", "--name", "bench", "--broker", broker.url()});
    if (tool < 0) return 1;
    SleepNs(kSettleNs);
    RemoteStatus before = viewer.status();
    Sample sample = Measure(tool, broker.pid(), "orvane-simulate", seconds, receiver);
    Print("orvane-tool publish --simulate (each read sent at once)", sample, receiver, before,
          viewer.status(), true);
    ::kill(tool, SIGTERM);
    ::waitpid(tool, nullptr, 0);

    // The publisher in this process, reads sent in batches of 40 ms.
    RemotePublisher publisher;
    PublisherOptions publish;
    ParseBrokerUrl(broker.url(), publish.client.broker, error);
    publish.name = "bench";
    publish.batchMs = 40;
    if (!publisher.Start(std::move(publish), error)) return 1;
    SimulatedSource line;
    Forward forward;
    forward.publisher = &publisher;
    line.Start(forward, end);
    SleepNs(kSettleNs);
    before = viewer.status();
    sample = Measure(::getpid(), broker.pid(), "orvane-simulate", seconds, receiver);
    Print("\nthe publisher with reads sent in batches of 40 ms", sample, receiver, before,
          viewer.status(), false);
    line.Stop();
    publisher.Stop();
    viewer.Stop();
    return 0;
}
