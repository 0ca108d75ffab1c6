// One broker for an event: N publishers (`orvane-tool publish --simulate`, each its own robot
// at the line rate) into one mosquitto on 127.0.0.1, and one viewer that follows every robot
// (a remote source per robot, each with its link, as a field-wide dashboard would; one of them
// keeps the list of names). Prints
// what the viewer received and lost, the broker's CPU share, the viewer's, and the publishers'
// mean.
//
// The publishers batch their reads within 40 ms (publish --batch-ms 40), as a venue's many
// robots would. With --dashboard ORVANE, that dashboard also watches the first robot
// (--remote, offscreen), and its CPU share is printed too.
//
//   bench_remote_fanout [--publishers N] [--seconds S] [--dashboard ORVANE]
//                                                        (defaults 200 and 30)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/remote/process_cpu.h"
#include "comm/remote_source.h"
#include "link/dash_link.h"
#include "tests/support/mqtt_broker.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;

// One robot's view: its reads through a link of its own.
class RobotView : public ReadReceiver {
  public:
    RobotView() : m_link(m_sink) { m_link.Init(); }
    void OnRead(const SourceRead& read) override {
        m_link.NoteRead(read.count);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    void OnSourceEnded(const SourceEnd&) override {}
    int64_t accepted() const { return m_link.Stat(kStatRxOk); }

  private:
    NullSink m_sink;
    DashLink m_link;
};

std::string RobotName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%d", i);
    return name;
}

void SleepNs(int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

struct Totals {
    uint64_t messages = 0;
    uint64_t lost = 0;
    uint64_t gaps = 0;
    int64_t accepted = 0;
    int receiving = 0;
};

Totals Sum(const std::vector<std::unique_ptr<RemoteSource>>& sources,
           const std::vector<std::unique_ptr<RobotView>>& views) {
    Totals t;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const RemoteStatus s = sources[i]->status();
        t.messages += s.messages;
        t.lost += s.lost;
        t.gaps += s.gaps;
        t.receiving += s.state == "receiving";
        t.accepted += views[i]->accepted();
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int publishers = 200;
    int seconds = 30;
    const char* dashboardProgram = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dashboard") == 0) dashboardProgram = argv[i + 1];
        if (std::strcmp(argv[i], "--publishers") == 0)
            publishers = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(2, std::atoi(argv[i + 1]));
    }
    // A connection, an eventfd and libmosquitto's socket pair per robot.
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    TestBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "bench_remote_fanout: the broker did not start:\n%s",
                     broker.Log().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<RobotView>> views;
    std::vector<std::unique_ptr<RemoteSource>> sources;
    for (int i = 0; i < publishers; ++i) {
        RemoteSourceOptions options;
        std::string error;
        ParseBrokerUrl(broker.url(), options.client.broker, error);
        options.name = RobotName(i);
        options.listNames = i == 0;  // one chooser for the whole field
        views.push_back(std::make_unique<RobotView>());
        sources.push_back(std::make_unique<RemoteSource>(options));
        SourceEnd end;
        sources.back()->Start(*views.back(), end);
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < publishers; ++i) {
        pids.push_back(Spawn({ORVANE_TOOL, "publish", "--simulate", "--name", RobotName(i),
                              "--broker", broker.url(), "--batch-ms", "40"}));
    }
    pid_t dashboard = -1;
    if (dashboardProgram != nullptr) {
        // Its own config folder, where the product note does not stand in front of it.
        const std::string config = broker.folder() + "/config";
        ::mkdir(config.c_str(), 0700);
        ::mkdir((config + "/orvane").c_str(), 0700);
        if (FILE* prefs = std::fopen((config + "/orvane/registry.reg").c_str(), "w")) {
            std::fputs(
                "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"
                "\"DontShowWelcomeVersion\"=dword:00000002\r\n",
                prefs);
            std::fclose(prefs);
        }
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dashboard = Spawn({dashboardProgram, "--remote", broker.url() + "/" + RobotName(0)});
    }
    // Every robot streaming before the measurement starts.
    const int64_t deadline = NowNs() + 60 * kSecondNs;
    while (Sum(sources, views).receiving < publishers && NowNs() < deadline)
        SleepNs(kSecondNs / 10);
    SleepNs(2 * kSecondNs);
    for (const auto& source : sources) {
        const RemoteStatus s = source->status();
        if (s.state != "receiving") {
            std::printf("  not streaming: %s: %s (publisher: %s)\n", s.name.c_str(),
                        s.state.c_str(), s.publisherState.c_str());
        }
    }

    const Totals before = Sum(sources, views);
    const int64_t start = NowNs();
    const int64_t brokerStart = ProcessCpuNs(broker.pid());
    const int64_t viewerStart = ProcessCpuNs(::getpid());
    const int64_t dashboardStart = dashboard > 0 ? ProcessCpuNs(dashboard) : 0;
    int64_t publishersStart = 0;
    for (pid_t pid : pids) publishersStart += ProcessCpuNs(pid);
    SleepNs(int64_t{seconds} * kSecondNs);
    const int64_t wall = NowNs() - start;
    const int64_t brokerCpu = ProcessCpuNs(broker.pid()) - brokerStart;
    const int64_t viewerCpu = ProcessCpuNs(::getpid()) - viewerStart;
    const int64_t dashboardCpu = dashboard > 0 ? ProcessCpuNs(dashboard) - dashboardStart : 0;
    int64_t publishersCpu = -publishersStart;
    for (pid_t pid : pids) publishersCpu += ProcessCpuNs(pid);
    const Totals after = Sum(sources, views);

    if (dashboard > 0) pids.push_back(dashboard);
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    for (auto& source : sources) source->Stop();

    const double s = static_cast<double>(wall) / 1e9;
    const uint64_t messages = after.messages - before.messages;
    const uint64_t lost = after.lost - before.lost;
    std::printf(
        "%d publishers at the line rate, one viewer of all of them, %.1f s, mosquitto on "
        "127.0.0.1\n",
        publishers, s);
    std::printf("  robots streaming at the start    %d of %d\n", before.receiving, publishers);
    std::printf("  reads messages at the viewer     %.0f a second (%.1f per robot; 40 sent)\n",
                static_cast<double>(messages) / s, static_cast<double>(messages) / s / publishers);
    std::printf("  packets accepted by its links    %.0f a second (%.1f per robot; 73.8 sent)\n",
                static_cast<double>(after.accepted - before.accepted) / s,
                static_cast<double>(after.accepted - before.accepted) / s / publishers);
    std::printf("  lost on the way                  %llu messages in %llu gaps (%.4f%%)\n",
                static_cast<unsigned long long>(lost),
                static_cast<unsigned long long>(after.gaps - before.gaps),
                messages + lost > 0
                    ? 100.0 * static_cast<double>(lost) / static_cast<double>(messages + lost)
                    : 0.0);
    std::printf("  broker (mosquitto)               %s\n", CoreShare(brokerCpu, wall).c_str());
    std::printf("  viewer (%d remote sources)      %s\n", publishers,
                CoreShare(viewerCpu, wall).c_str());
    std::printf("  publishers, mean of one          %s\n",
                CoreShare(publishersCpu / publishers, wall).c_str());
    if (dashboard > 0) {
        std::printf("  dashboard watching %-13s %s\n", RobotName(0).c_str(),
                    CoreShare(dashboardCpu, wall).c_str());
    }
    return 0;
}
