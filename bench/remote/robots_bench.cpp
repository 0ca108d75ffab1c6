// The overview of every robot at an event's scale: N publishers (`orvane-tool publish
// --simulate`, each its own robot at the line rate) into one mosquitto on 127.0.0.1, and the
// overview (robots/robot_overview.h) following all of them, as the Robots window and
// `orvane-tool robots` do. Prints what the overview received and lost (status messages
// against one a second per robot, reads lost on the way), its CPU share (its client's thread,
// and the whole process with a snapshot of every row once a second, as the window takes
// them), its memory, the broker's CPU share and, with --window ORVANE, the Robots window
// itself (orvane --robots, offscreen) beside it.
//
//   bench_remote_robots [--publishers N] [--seconds S] [--batch-ms MS] [--window ORVANE]
//                                                        (defaults 200, 30 and 0)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/remote/process_cpu.h"
#include "robots/robot_overview.h"
#include "tests/support/mqtt_broker.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;

void SleepNs(int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

// Resident memory of a process in KiB (VmRSS).
long ResidentKb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Counts {
    int online = 0;
    int withBattery = 0;
    uint64_t readsLost = 0;
};

Counts Count(const RobotOverview::Snapshot& s) {
    Counts c;
    for (const RobotRow& row : s.rows) {
        c.online += row.link == RobotLink::kOnline;
        c.withBattery += row.batteryVolts > 0;
        c.readsLost += row.readsLost;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    int publishers = 200;
    int seconds = 30;
    std::string batchMs = "0";
    const char* windowProgram = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--publishers") == 0)
            publishers = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(5, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--batch-ms") == 0) batchMs = argv[i + 1];
        if (std::strcmp(argv[i], "--window") == 0) windowProgram = argv[i + 1];
    }
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    TestBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "bench_remote_robots: the broker did not start:\n%s",
                     broker.Log().c_str());
        return 1;
    }
    const long rssStart = ResidentKb(::getpid());
    RobotOverview overview;
    MqttClientOptions client;
    std::string error;
    ParseBrokerUrl(broker.url(), client.broker, error);
    if (!overview.Start(client, {}, error)) {
        std::fprintf(stderr, "bench_remote_robots: %s\n", error.c_str());
        return 1;
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < publishers; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%d", i);
        pids.push_back(Spawn({ORVANE_TOOL, "publish", "--simulate", "--name", name, "--broker",
                              broker.url(), "--batch-ms", batchMs}));
    }
    pid_t window = -1;
    if (windowProgram != nullptr) {
        const std::string config = broker.folder() + "/config";
        ::mkdir(config.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // No notification leaves for the desktop.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-bus", 1);
        window = Spawn({windowProgram, "--robots", broker.url()});
    }
    // Every robot streaming before the measurement starts.
    const int64_t deadline = NowNs() + 60 * kSecondNs;
    while (Count(overview.snapshot()).withBattery < publishers && NowNs() < deadline)
        SleepNs(kSecondNs / 10);
    SleepNs(2 * kSecondNs);

    const RobotOverview::Snapshot before = overview.snapshot();
    const Counts startCounts = Count(before);
    const int64_t start = NowNs();
    const int64_t brokerStart = ProcessCpuNs(broker.pid());
    const int64_t clientStart = ThreadsCpuNs(::getpid(), "orvane-robots");
    const int64_t processStart = ProcessCpuNs(::getpid());
    const int64_t windowStart = window > 0 ? ProcessCpuNs(window) : 0;
    // The window's look: every row once a second.
    std::size_t rows = 0;
    for (int s = 0; s < seconds; ++s) {
        SleepNs(kSecondNs);
        rows += overview.snapshot().rows.size();
    }
    const int64_t wall = NowNs() - start;
    const int64_t brokerCpu = ProcessCpuNs(broker.pid()) - brokerStart;
    const int64_t clientCpu = ThreadsCpuNs(::getpid(), "orvane-robots") - clientStart;
    const int64_t processCpu = ProcessCpuNs(::getpid()) - processStart;
    const int64_t windowCpu = window > 0 ? ProcessCpuNs(window) - windowStart : 0;
    const RobotOverview::Snapshot after = overview.snapshot();
    const Counts endCounts = Count(after);
    const long rss = ResidentKb(::getpid());
    const long windowRss = window > 0 ? ResidentKb(window) : 0;

    if (window > 0) pids.push_back(window);
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    overview.Stop();

    const double s = static_cast<double>(wall) / 1e9;
    const uint64_t statuses = after.statusMessages - before.statusMessages;
    const uint64_t reads = after.readsMessages - before.readsMessages;
    std::printf(
        "%d publishers at the line rate (--batch-ms %s), the overview of all of them, "
        "%.1f s, mosquitto on 127.0.0.1\n",
        publishers, batchMs.c_str(), s);
    std::printf("  robots online at start / end     %d / %d of %d\n", startCounts.online,
                endCounts.online, publishers);
    std::printf("  status messages received         %llu (%.2f a second per robot; 1 sent)\n",
                static_cast<unsigned long long>(statuses),
                static_cast<double>(statuses) / s / publishers);
    std::printf("  reads messages received          %.0f a second (%.1f per robot)\n",
                static_cast<double>(reads) / s, static_cast<double>(reads) / s / publishers);
    std::printf("  reads lost on the way            %llu\n",
                static_cast<unsigned long long>(endCounts.readsLost - startCounts.readsLost));
    std::printf("  rows in the snapshots            %zu (%d a second)\n", rows, publishers);
    std::printf("  overview, its client's thread    %s\n", CoreShare(clientCpu, wall).c_str());
    std::printf("  overview, the whole process      %s\n", CoreShare(processCpu, wall).c_str());
    std::printf("  overview, memory                 %ld KiB resident (%ld KiB before it)\n", rss,
                rssStart);
    std::printf("  broker (mosquitto)               %s\n", CoreShare(brokerCpu, wall).c_str());
    if (window > 0) {
        std::printf("  Robots window (orvane --robots)  %s, %ld KiB resident\n",
                    CoreShare(windowCpu, wall).c_str(), windowRss);
    }
    return 0;
}
