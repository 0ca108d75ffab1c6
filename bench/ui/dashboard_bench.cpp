// Whole-dashboard figures at line rate: CPU share and peak RSS of the dashboard process
// (window thread plus reader), optionally the CPU share of the X server, frame-to-lamp
// latency, and the time File > Exit takes while frames keep streaming.
//
// The line-rate stream of line_feed.h feeds the dashboard, which runs in this process (offscreen
// unless a display is set), or with --exec as the given program in a child, as a user runs it.
// Built with -DORVANE_LATENCY=ON the dashboard logs the time of each paint that changes the lamps;
// frame k counts as shown at the first paint showing its lamps or those of one of the frames after
// it.
//
// With --remote the dashboard watches the stream through a broker instead of opening the port:
// a mosquitto on 127.0.0.1 (tests/support/mqtt_broker.h), and in this process a publisher that
// reads the terminal with the dashboard's serial source and sends every read, batched within
// --batch-ms (PublisherOptions::batchMs; default its own), so the latency runs from the frame
// written to the terminal to the lamp painted on the remote dashboard. The publisher's thread's
// CPU share and the broker's are printed with it.
//
// Streams: "count" puts the frame's number on the switches and changes the analog values
// every frame; "demo" is the simulator's demo pattern (orvane-tool simulate); "all" changes
// every lamp and every read-out every frame (its lamps only ever show two patterns, so it
// gives no latency); "still" changes nothing but the sequence number, which shows what
// receiving alone costs.
//
// usage: bench_ui_dashboard [--seconds S (20)] [--skip N (SkipFrames, 0)]
//                           [--stream count|demo|all|still] [--exec DASHBOARD] [--xserver PID]
//                           [--remote [--batch-ms MS]]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/remote/process_cpu.h"
#include "bench/ui/line_feed.h"
#include "comm/port_open.h"
#include "comm/remote_publisher.h"
#include "link/dash_packet.h"
#include "platform/qt/app_colors.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "tests/support/mqtt_broker.h"
#include "tools/simulate_stream.h"
#include "ui/dashboard_window.h"

namespace {

constexpr double kFrameSeconds = LineFeed::kFrameSeconds;
constexpr int kLatencyWindow = 64;  // frames after k whose lamps still count as showing k

enum class Stream { Count, Demo, All, Still };

struct Options {
    double seconds = 20;
    int skipFrames = 0;
    Stream stream = Stream::Count;
    std::string exec;  // empty: the dashboard runs in this process
    pid_t xserver = 0;
    bool remote = false;
    int64_t batchMs = PublisherOptions{}.batchMs;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--remote") {
            options.remote = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) return false;
        ++i;
        if (arg == "--seconds") {
            options.seconds = std::atof(value);
        } else if (arg == "--skip") {
            options.skipFrames = std::atoi(value);
        } else if (arg == "--stream") {
            const std::string name = value;
            if (name == "count") {
                options.stream = Stream::Count;
            } else if (name == "demo") {
                options.stream = Stream::Demo;
            } else if (name == "all") {
                options.stream = Stream::All;
            } else if (name == "still") {
                options.stream = Stream::Still;
            } else {
                return false;
            }
        } else if (arg == "--exec") {
            // Absolute, as the benchmark runs in a folder of its own.
            options.exec = std::filesystem::absolute(value).string();
        } else if (arg == "--xserver") {
            options.xserver = static_cast<pid_t>(std::atoi(value));
        } else if (arg == "--batch-ms") {
            options.batchMs = std::atoi(value);
        } else {
            return false;
        }
    }
    return options.seconds > 0;
}

const char* StreamName(Stream stream) {
    switch (stream) {
        case Stream::Count:
            return "count";
        case Stream::Demo:
            return "demo";
        case Stream::All:
            return "all";
        case Stream::Still:
            return "still";
    }
    return "";
}

void MakePacket(Stream stream, int k, uint8_t* p) {
    if (stream == Stream::Demo) {
        static const FrameStream demo{StreamOptions{}};
        demo.DemoPacket(static_cast<uint64_t>(k), p);
        return;
    }
    if (stream == Stream::Count) {
        CountingPacket(k, p);
        return;
    }
    std::memset(p, 0, kPacketSize);
    if (stream == Stream::Still) {
        p[kTeamLow] = 42;
        p[kSequence] = static_cast<uint8_t>(k);
        SealPacket(p);
        return;
    }
    const auto lamps = static_cast<uint8_t>(k % 2 == 0 ? 0xFF : 0x00);
    for (int i : {kStatusBits, kFeedbackBits, kSwitches1to8, kSwitches9to16}) p[i] = lamps;
    p[kTeamHigh] = static_cast<uint8_t>((k >> 8) & 0x0F);
    p[kTeamLow] = static_cast<uint8_t>(k & 0xFF);
    p[kChannel] = static_cast<uint8_t>(k & 0x3F);
    // Analog values stay below 200, so no payload holds two adjacent 0xFF.
    for (int a = 0; a < 7; ++a) p[2 * a] = static_cast<uint8_t>((k + a) % 200);
    for (int i : {16, 18, 19, 20, 21, 22}) p[i] = static_cast<uint8_t>((k + i) % 200);
    p[kBattery] = static_cast<uint8_t>(100 + k % 50);
    p[kSequence] = static_cast<uint8_t>(k);
    SealPacket(p);
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * (v.size() - 1))];
}

// Bounded wait for `done`, checked every 10 ms.
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done()) return true;
        usleep(10000);
    }
    return done();
}

// Whether process `pid` has `path` open.
bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
    }
    return false;
}

bool FileHasLines(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    return static_cast<bool>(std::getline(in, line));
}

// The publisher of --remote: the terminal read by the dashboard's serial source, every read
// handed to a remote publisher.
class RemoteFeed : public ReadReceiver {
  public:
    bool Start(const std::string& port, const TestBroker& broker, int64_t batchMs) {
        PortOpening opening = OpenPort(port);
        if (opening.source == nullptr) {
            std::fprintf(stderr, "%s\n", DescribeFailure(opening).c_str());
            return false;
        }
        m_source = std::move(opening.source);
        PublisherOptions options;
        std::string error;
        ParseBrokerUrl(broker.url(), options.client.broker, error);
        options.name = "bench";
        options.batchMs = batchMs;
        if (!m_publisher.Start(std::move(options), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        SourceEnd failure;
        return m_source->Start(*this, failure);
    }
    void Stop() {
        if (m_source != nullptr) m_source->Stop();
        m_publisher.Stop();
    }
    bool connected() const { return m_publisher.stats().connection.state == MqttState::kConnected; }
    void OnRead(const SourceRead& read) override { m_publisher.OnRead(read); }
    void OnSourceEnded(const SourceEnd&) override {}

  private:
    std::unique_ptr<ReadSource> m_source;
    RemotePublisher m_publisher;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_ui_dashboard [--seconds S] [--skip N] "
                     "[--stream count|demo|all|still] [--exec DASHBOARD] [--xserver PID]\n");
        return 2;
    }
    const int measuredFrames = static_cast<int>(options.seconds / kFrameSeconds);
    const int frames = measuredFrames + static_cast<int>(5 / kFrameSeconds);  // streams on at exit

    LineFeed feed;
    if (!feed.Start(frames, options.skipFrames,
                    [stream = options.stream](int k, uint8_t* p) { MakePacket(stream, k, p); }))
        return 1;
    const std::string paintsPath = feed.dir() + "/paints.log";
    setenv("ORVANE_LATENCY_LOG", paintsPath.c_str(), 1);
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    TestBroker broker;
    RemoteFeed remoteFeed;
    const std::string remoteUrl = broker.url() + "/bench";
    if (options.remote) {
        if (!broker.Start() || !remoteFeed.Start(feed.slavePath(), broker, options.batchMs) ||
            !WaitFor([&] { return remoteFeed.connected(); }, 10000)) {
            std::fprintf(stderr, "the publisher did not reach the broker\n%s",
                         broker.Log().c_str());
            return 1;
        }
    }
    int64_t publisherCpuNs = 0, brokerCpuNs = 0, measuredNs = 0;
    auto startShares = [&] {
        publisherCpuNs = ThreadsCpuNs(getpid(), "orvane-publish");
        brokerCpuNs = options.remote ? ProcessCpuNs(broker.pid()) : 0;
        measuredNs = NowNs();
    };
    auto endShares = [&] {
        measuredNs = NowNs() - measuredNs;
        publisherCpuNs = ThreadsCpuNs(getpid(), "orvane-publish") - publisherCpuNs;
        if (options.remote) brokerCpuNs = ProcessCpuNs(broker.pid()) - brokerCpuNs;
    };

    double cpuShare = 0, xShare = -1, exitMs = -1;
    long rssKb = -1;
    if (!options.exec.empty()) {
        const pid_t dashboard = fork();
        if (dashboard == 0) {
            if (options.remote) {
                execl(options.exec.c_str(), options.exec.c_str(), "--remote", remoteUrl.c_str(),
                      static_cast<char*>(nullptr));
            } else {
                execl(options.exec.c_str(), options.exec.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        // Up once it holds the port open and has painted; a dashboard built without
        // ORVANE_LATENCY logs no paints, so that wait is bounded and only gives it time to
        // show its window.
        if (!options.remote &&
            !WaitFor([&] { return HoldsOpen(dashboard, feed.slavePath()); }, 20000)) {
            std::fprintf(stderr, "%s did not open COM1\n", options.exec.c_str());
            kill(dashboard, SIGTERM);
            return 1;
        }
        WaitFor([&] { return FileHasLines(paintsPath); }, 2000);
        const double cpuStart = ProcessCpuSeconds(dashboard);
        const double xStart = options.xserver > 0 ? ProcessCpuSeconds(options.xserver) : -1;
        const int64_t wallStart = NowNs();
        startShares();
        if (!feed.Go()) return 1;
        const timespec pause{static_cast<time_t>(options.seconds),
                             static_cast<long>((options.seconds - int(options.seconds)) * 1e9)};
        nanosleep(&pause, nullptr);
        const double wall = (NowNs() - wallStart) / 1e9;
        endShares();
        cpuShare = (ProcessCpuSeconds(dashboard) - cpuStart) / wall;
        if (xStart >= 0) xShare = (ProcessCpuSeconds(options.xserver) - xStart) / wall;
        rssKb = ProcStatusKb("VmHWM:", std::to_string(dashboard));
        kill(dashboard, SIGTERM);
        waitpid(dashboard, nullptr, 0);
    } else {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        InitOrvaneResources();
        SetDialogColors(QColor(0, 0, 0), QColor(255, 255, 255));
        LinkSession session;
        auto* dlg = new DashboardWindow(session);
        if (options.remote) {
            StartupOverrides noPort;
            noPort.openPort = false;
            dlg->SetStartupOverrides(noPort);
            RemoteSourceOptions watch;
            std::string error;
            ParseBrokerUrl(broker.url(), watch.client.broker, error);
            watch.name = "bench";
            dlg->SetStartupRemote(std::move(watch), remoteUrl);
        }
        if (!dlg->Create() ||
            (options.remote ? !session.watchingRemote() : session.openPort() != 1)) {
            std::fprintf(stderr, "the dashboard did not open %s\n",
                         options.remote ? "the remote stream" : "COM1");
            return 1;
        }
        if (!QTest::qWaitForWindowExposed(dlg)) return 1;
        // Subscribed before the first frame, so none is missed.
        if (options.remote &&
            !QTest::qWaitFor([&] { return session.remote().status().state == "no data"; }, 10000)) {
            std::fprintf(stderr, "the dashboard did not reach the broker: %s\n",
                         session.statusText().c_str());
            return 1;
        }

        const double cpuStart = CpuSeconds();
        const double xStart = options.xserver > 0 ? ProcessCpuSeconds(options.xserver) : -1;
        QElapsedTimer wall;
        wall.start();
        startShares();
        if (!feed.Go()) return 1;
        // A plain event loop, as the program runs: QTest::qWait would sleep between its passes.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(options.seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = wall.nsecsElapsed() / 1e9;
        endShares();
        cpuShare = (CpuSeconds() - cpuStart) / seconds;
        if (xStart >= 0) xShare = (ProcessCpuSeconds(options.xserver) - xStart) / seconds;

        QElapsedTimer exitTimer;
        exitTimer.start();
        dlg->OnFileExit();
        exitMs = exitTimer.nsecsElapsed() / 1e6;
        rssKb = ProcStatusKb("VmHWM:");
        delete dlg;
    }

    remoteFeed.Stop();
    feed.Finish();

    struct Frame {
        int64_t t;
        uint32_t states;
    };
    std::vector<Frame> written;
    std::vector<Frame> paints;
    for (auto [path, list] :
         {std::pair{feed.timesPath(), &written}, std::pair{paintsPath, &paints}}) {
        std::ifstream in(path);
        long long t;
        std::string mask;
        while (in >> t >> mask)
            list->push_back({t, static_cast<uint32_t>(std::stoul(mask, nullptr, 16))});
    }
    feed.Remove();

    std::printf("dashboard                %s\n",
                !options.exec.empty() ? options.exec.c_str() : "in this process");
    std::printf(
        "frames written           %d at line rate (%.1f per second), stream %s, SkipFrames %d\n",
        measuredFrames, 1 / kFrameSeconds, StreamName(options.stream), options.skipFrames);
    std::printf("CPU share of one core    %.2f %%\n", cpuShare * 100);
    if (xShare >= 0) std::printf("X server CPU share       %.2f %%\n", xShare * 100);
    std::printf("peak RSS                 %.1f MB\n", rssKb / 1024.0);
    if (exitMs >= 0) std::printf("File > Exit while streaming %.1f ms\n", exitMs);
    if (options.remote) {
        std::printf(
            "remote                   through mosquitto on 127.0.0.1, reads batched within %lld "
            "ms\n",
            static_cast<long long>(options.batchMs));
        std::printf("publisher's thread       %s (in the CPU share above when in this process)\n",
                    CoreShare(publisherCpuNs, measuredNs).c_str());
        std::printf("broker (mosquitto)       %s\n", CoreShare(brokerCpuNs, measuredNs).c_str());
    }
    if (options.stream == Stream::All || options.stream == Stream::Still) return 0;
    if (paints.empty()) {
        std::printf("latency                  not measured: build with -DORVANE_LATENCY=ON\n");
        return 0;
    }
    std::vector<double> latencyMs;
    size_t next = 0;
    const int last = std::min(measuredFrames, static_cast<int>(written.size()) - kLatencyWindow);
    for (int k = 1; k < last; ++k) {
        if (written[k].states == written[k - 1].states) continue;  // nothing new to show
        auto showsFrameOrLater = [&](uint32_t states) {
            for (int j = k; j < k + kLatencyWindow; ++j)
                if (written[j].states == states) return true;
            return false;
        };
        while (next < paints.size() &&
               (paints[next].t < written[k].t || !showsFrameOrLater(paints[next].states)))
            ++next;
        if (next == paints.size()) break;
        latencyMs.push_back((paints[next].t - written[k].t) / 1e6);
    }
    std::printf(
        "frame to lamp latency    p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu frames, "
        "%zu lamp paints)\n",
        Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99), Percentile(latencyMs, 1.0),
        latencyMs.size(), paints.size());
    return 0;
}
