// Whole-dashboard figures at line rate: CPU share and peak RSS of the dashboard process
// (window thread plus reader), optionally the CPU share of the X server, frame-to-lamp
// latency, and the time File > Exit takes while frames keep streaming.
//
// The line-rate stream of line_feed.h feeds the dashboard, which runs in this process (offscreen
// unless a display is set), or with --exec as the given program in a child, as a user runs it.
// Built with -DORVANE_LATENCY=ON the dashboard logs the time of each paint that changes the lamps
// or their look (live or dimmed); frame k counts as shown at the first paint showing its lamps or
// those of one of the frames after it.
//
// With --plot a plot window of four analog values over 60 s opens with the dashboard (as one
// left open at the last exit does) and follows the stream: what a large paint costs.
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
// receiving alone costs; "none" sends nothing at all: the port is open and quiet.
// --corrupt P changes one payload byte of a frame with probability P (1: every frame is
// refused for its CRC), as `orvane-tool simulate --corrupt` does.
//
// With --exec the threads of the dashboard are watched over the measured span: how often the
// window's thread (the main one) and the reader (the busiest other thread with the program's
// own name; Qt names its threads) went to sleep and woke, and with --syscalls the reader's
// system calls, counted by perf. --startup starts the stream first and the dashboard into it,
// and measures from the dashboard's start to its first paint of a packet's lamps, and of those
// lamps live (a latency build; a log without the look counts every lamp paint as live).
//
// --log-level N (in this process only) opens Link Health and sets its packet log to level N,
// streams exactly the measured frames and then counts what the link made of them: frames sent,
// accepted, refused (bad CRC), runts and sequence gaps, and the packet-log lines that the
// window took or lost; with the memory at the start and the end.
//
// usage: bench_ui_dashboard [--seconds S (20)] [--skip N (SkipFrames, 0)]
//                           [--stream count|demo|all|still|none] [--corrupt P (0)]
//                           [--exec DASHBOARD [--startup] [--syscalls]] [--xserver PID]
//                           [--log-level 0|1|2] [--remote [--batch-ms MS]] [--plot]
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/remote/process_cpu.h"
#include "bench/ui/line_feed.h"
#include "bench/ui/thread_probe.h"
#include "comm/port_open.h"
#include "comm/remote_publisher.h"
#include "link/dash_packet.h"
#include "platform/qt/x11_images.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "tests/support/mqtt_broker.h"
#include "tools/simulate_stream.h"
#include "ui/dashboard_window.h"
#include "ui/link_health_window.h"

namespace {

constexpr double kFrameSeconds = LineFeed::kFrameSeconds;
constexpr int kLatencyWindow = 64;     // frames after k whose lamps still count as showing k
constexpr int kStartupWaitMs = 20000;  // the longest a start may take to show live lamps

enum class Stream { Count, Demo, All, Still, None };

struct Options {
    double seconds = 20;
    int skipFrames = 0;
    Stream stream = Stream::Count;
    double corrupt = 0;
    std::string exec;  // empty: the dashboard runs in this process
    pid_t xserver = 0;
    bool remote = false;
    int64_t batchMs = PublisherOptions{}.batchMs;
    bool startup = false;
    bool syscalls = false;
    bool plot = false;  // a plot window opens with the dashboard
    int logLevel = -1;  // -1: Link Health stays shut
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--remote") {
            options.remote = true;
            continue;
        }
        if (arg == "--startup" || arg == "--syscalls") {
            (arg == "--startup" ? options.startup : options.syscalls) = true;
            continue;
        }
        if (arg == "--plot") {
            options.plot = true;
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
            } else if (name == "none") {
                options.stream = Stream::None;
            } else {
                return false;
            }
        } else if (arg == "--corrupt") {
            options.corrupt = std::atof(value);
        } else if (arg == "--exec") {
            // Absolute, as the benchmark runs in a folder of its own.
            options.exec = std::filesystem::absolute(value).string();
        } else if (arg == "--xserver") {
            options.xserver = static_cast<pid_t>(std::atoi(value));
        } else if (arg == "--batch-ms") {
            options.batchMs = std::atoi(value);
        } else if (arg == "--log-level") {
            options.logLevel = std::atoi(value);
        } else {
            return false;
        }
    }
    const bool execOnly = options.startup || options.syscalls;
    const bool inProcessOnly = options.logLevel >= 0;
    return options.seconds > 0 && options.corrupt >= 0 && options.corrupt <= 1 &&
           options.logLevel <= 2 && (!execOnly || !options.exec.empty()) &&
           (!inProcessOnly || options.exec.empty());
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
        case Stream::None:
            return "none";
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

// One payload byte changed, never into 0xFF (no new sync marker): the CRC refuses the packet.
void Corrupt(uint8_t* p) { p[0] = p[0] == 0 ? 1 : static_cast<uint8_t>(p[0] - 1); }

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

struct Frame {
    int64_t t;
    uint32_t states;
    bool live;  // paints: the lit lamps were drawn live (a log without the look: true)
};

// "<ns> <hex mask> [<live>]" lines: the writer's times, or the dashboard's paints.
std::vector<Frame> ReadFrames(const std::string& path) {
    std::vector<Frame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        long long t = 0;
        unsigned mask = 0;
        int live = 1;
        if (std::sscanf(line.c_str(), "%lld %x %d", &t, &mask, &live) >= 2)
            frames.push_back({t, static_cast<uint32_t>(mask), live != 0});
    }
    return frames;
}

// The first paint of lit lamps (live or not, and live), as times; -1 while there is none.
struct FirstLamps {
    int64_t any = -1;
    int64_t live = -1;
};
FirstLamps FindFirstLamps(const std::vector<Frame>& paints) {
    FirstLamps first;
    for (const Frame& paint : paints) {
        if (paint.states == 0) continue;
        if (first.any < 0) first.any = paint.t;
        if (paint.live) {
            first.live = paint.t;
            break;
        }
    }
    return first;
}

// Runs the event loop until `done` or `timeoutMs`, looking every 10 ms.
template <typename Done>
bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() >= timeoutMs) loop.quit();
    });
    look.start(10);
    if (!done()) loop.exec();
    return done();
}

// What the threads of the dashboard did over the measured span.
struct ThreadFigures {
    double windowWakes = -1;  // per second
    double windowCpu = 0;     // share of one core
    double readerWakes = -1;
    double readerCpu = 0;
    double readerCalls = -1;  // per second; -1 when not counted
};

ThreadFigures CompareThreads(pid_t pid, const std::vector<ThreadSample>& before,
                             const std::vector<ThreadSample>& after,
                             const std::map<pid_t, long>& calls, double seconds) {
    ThreadFigures figures;
    const ThreadSample* window = FindThread(after, pid);
    const ThreadSample* windowBefore = FindThread(before, pid);
    if (window == nullptr || windowBefore == nullptr) return figures;
    figures.windowWakes = (window->voluntary - windowBefore->voluntary) / seconds;
    figures.windowCpu = (window->cpuSeconds - windowBefore->cpuSeconds) / seconds;
    for (const ThreadSample& thread : after) {
        const ThreadSample* start = FindThread(before, thread.tid);
        if (thread.tid == pid || thread.name != window->name || start == nullptr) continue;
        const double wakes = (thread.voluntary - start->voluntary) / seconds;
        if (wakes <= figures.readerWakes) continue;
        figures.readerWakes = wakes;
        figures.readerCpu = (thread.cpuSeconds - start->cpuSeconds) / seconds;
        const auto counted = calls.find(thread.tid);
        figures.readerCalls = counted != calls.end() ? counted->second / seconds : -1;
    }
    return figures;
}

std::vector<pid_t> OwnNamedThreads(const std::vector<ThreadSample>& threads, pid_t pid) {
    const ThreadSample* main = FindThread(threads, pid);
    std::vector<pid_t> tids;
    for (const ThreadSample& thread : threads) {
        if (main != nullptr && thread.tid != pid && thread.name == main->name)
            tids.push_back(thread.tid);
    }
    return tids;
}

// The log case's figures, kept while the event loop runs.
struct LogTally {
    long lines = 0;  // lines the window's log took
    long lost = 0;   // packet-log lines the session reported lost
};

void WatchLog(LogModel& log, LogTally& tally) {
    static const std::string kLost = " packet-log lines lost";
    QObject::connect(&log, &QAbstractItemModel::rowsInserted, &log,
                     [&log, &tally](const QModelIndex&, int first, int last) {
                         tally.lines += last - first + 1;
                         for (int row = first; row <= last; ++row) {
                             const std::string& text = log.EventText(row);
                             if (text.find(kLost) != std::string::npos)
                                 tally.lost += std::atol(text.c_str());
                         }
                     });
}

bool OpenLinkHealth(DashboardWindow& dashboard, int level) {
    dashboard.OnLinkHealth();
    LinkHealthWindow* health = dashboard.linkHealth();
    if (health == nullptr || !QTest::qWaitForWindowExposed(health)) return false;
    // As a user picks it: the box's choice, which sets the link's level.
    QComboBox* box = health->levelBox();
    const int index = box->findData(level);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return dashboard.session().link().verbosity() == level;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_ui_dashboard [--seconds S] [--skip N] "
                     "[--stream count|demo|all|still|none] [--corrupt P] "
                     "[--exec DASHBOARD [--startup] [--syscalls]] [--xserver PID] "
                     "[--log-level 0|1|2] [--plot]\n");
        return 2;
    }
    const int measuredFrames = static_cast<int>(options.seconds / kFrameSeconds);
    // The stream goes on after the measured span: in this process to time File > Exit while
    // streaming, for a program long enough to see the frames the latency looks ahead to. The
    // log case counts what became of every frame, so its stream ends with the measured span.
    int frames = measuredFrames + static_cast<int>((options.exec.empty() ? 5 : 1) / kFrameSeconds);
    if (options.logLevel >= 0) frames = measuredFrames;
    if (options.stream == Stream::None) frames = 0;
    if (options.startup) frames = static_cast<int>(kStartupWaitMs / 1000.0 / kFrameSeconds);

    LineFeed feed;
    const auto maker = [stream = options.stream, corrupt = options.corrupt,
                        random = std::mt19937_64(1)](int k, uint8_t* p) mutable {
        MakePacket(stream, k, p);
        if (corrupt > 0 && std::uniform_real_distribution<double>(0, 1)(random) < corrupt)
            Corrupt(p);
    };
    if (!feed.Start(frames, options.skipFrames, maker)) return 1;
    if (options.plot) {
        // Left open at the last exit, so it opens again with the dashboard: four analog
        // values over 60 s, following.
        std::ofstream(feed.dir() + "/orvane/registry.reg", std::ios::app)
            << "\"Plots\"=\"signals=32,33,40,39;window=60;layout=stacked;y=auto;lanes=\"\r\n";
    }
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
    long rssKb = -1, rssStartKb = -1, rssEndKb = -1;
    FirstLamps startup;
    int64_t startNs = 0;
    ThreadFigures threads;
    bool perfCounted = false;
    std::array<int32_t, kStatCount> stats{};
    LogTally logTally;
    if (!options.exec.empty() && options.startup) {
        // The stream runs first; the dashboard starts into it, as on a robot that is on.
        if (!feed.Go()) return 1;
        usleep(100000);
        startNs = NowNs();
        const pid_t dashboard = fork();
        if (dashboard == 0) {
            execl(options.exec.c_str(), options.exec.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        WaitFor(
            [&] {
                startup = FindFirstLamps(ReadFrames(paintsPath));
                return startup.live >= 0;
            },
            kStartupWaitMs);
        kill(dashboard, SIGTERM);
        waitpid(dashboard, nullptr, 0);
        feed.Stop();
    } else if (!options.exec.empty()) {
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
        const std::vector<ThreadSample> threadsStart = SampleThreads(dashboard);
        SyscallCount syscalls;
        if (options.syscalls)
            perfCounted = syscalls.Start(OwnNamedThreads(threadsStart, dashboard), feed.dir());
        const int64_t wallStart = NowNs();
        startShares();
        if (!feed.Go()) return 1;
        const timespec pause{static_cast<time_t>(options.seconds),
                             static_cast<long>((options.seconds - int(options.seconds)) * 1e9)};
        nanosleep(&pause, nullptr);
        const std::map<pid_t, long> calls = syscalls.Stop();
        const std::vector<ThreadSample> threadsEnd = SampleThreads(dashboard);
        const double wall = (NowNs() - wallStart) / 1e9;
        endShares();
        cpuShare = (ProcessCpuSeconds(dashboard) - cpuStart) / wall;
        if (xStart >= 0) xShare = (ProcessCpuSeconds(options.xserver) - xStart) / wall;
        perfCounted = perfCounted && !calls.empty();
        threads = CompareThreads(dashboard, threadsStart, threadsEnd, calls, wall);
        rssKb = ProcStatusKb("VmHWM:", std::to_string(dashboard));
        kill(dashboard, SIGTERM);
        waitpid(dashboard, nullptr, 0);
    } else {
        int qtArgc = 1;
        PreferCopiedX11Images();  // as the program does
        QApplication app(qtArgc, argv);
        InitOrvaneResources();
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
        dlg->Start();
        if ((options.remote ? !session.watchingRemote() : session.openPort() != 1)) {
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
        if (options.logLevel >= 0) {
            WatchLog(session.log(), logTally);
            if (!OpenLinkHealth(*dlg, options.logLevel)) {
                std::fprintf(stderr, "Link Health did not open at level %d\n", options.logLevel);
                return 1;
            }
        }
        rssStartKb = ProcStatusKb("VmRSS:");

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

        if (options.logLevel >= 0) {
            // The last frames are on their way: every frame is counted once the link has seen
            // as many frames as were sent, or the counts stop there.
            const DashLink& link = session.link();
            RunUntil([&] { return link.Stat(kStatRxAttn) >= frames; }, 3000);
            RunUntil([] { return false; }, 300);  // the log's last batch
            for (int i = 0; i < kStatCount; ++i) stats[static_cast<size_t>(i)] = link.Stat(i);
            rssEndKb = ProcStatusKb("VmRSS:");
        }
        QElapsedTimer exitTimer;
        exitTimer.start();
        dlg->OnFileExit();
        exitMs = exitTimer.nsecsElapsed() / 1e6;
        rssKb = ProcStatusKb("VmHWM:");
        delete dlg;
    }

    remoteFeed.Stop();
    feed.Finish();
    const std::vector<Frame> written = ReadFrames(feed.timesPath());
    const std::vector<Frame> paints = ReadFrames(paintsPath);
    feed.Remove();

    std::printf("dashboard                %s\n",
                !options.exec.empty() ? options.exec.c_str() : "in this process");
    if (options.startup) {
        std::printf("stream                   count at line rate, the dashboard started into it\n");
        auto ms = [startNs](int64_t t) { return t < 0 ? -1.0 : (t - startNs) / 1e6; };
        if (paints.empty()) {
            std::printf("start to first lamp      not measured: build with -DORVANE_LATENCY=ON\n");
            return 0;
        }
        std::printf("start to first lamp      %.1f ms\n", ms(startup.any));
        std::printf("start to first live lamp %.1f ms\n", ms(startup.live));
        return 0;
    }
    std::printf(
        "frames written           %d at line rate (%.1f per second), stream %s, SkipFrames %d\n",
        options.stream == Stream::None ? 0 : measuredFrames, 1 / kFrameSeconds,
        StreamName(options.stream), options.skipFrames);
    if (options.corrupt > 0)
        std::printf("damaged on the way       %.0f %% of the frames (one payload byte)\n",
                    options.corrupt * 100);
    std::printf("CPU share of one core    %.2f %%\n", cpuShare * 100);
    if (xShare >= 0) std::printf("X server CPU share       %.2f %%\n", xShare * 100);
    std::printf("peak RSS                 %.1f MB\n", rssKb / 1024.0);
    if (threads.windowWakes >= 0)
        std::printf("window thread            %.1f wakes per second, CPU %.2f %%\n",
                    threads.windowWakes, threads.windowCpu * 100);
    if (threads.readerWakes >= 0) {
        std::printf("reader thread            %.1f wakes per second, CPU %.2f %%\n",
                    threads.readerWakes, threads.readerCpu * 100);
        if (options.syscalls && (!perfCounted || threads.readerCalls < 0)) {
            std::printf("reader system calls      not measured: perf missing or not allowed\n");
        } else if (options.syscalls) {
            std::printf("reader system calls      %.1f per second, %.2f a wake\n",
                        threads.readerCalls,
                        threads.readerWakes > 0 ? threads.readerCalls / threads.readerWakes : 0);
        }
    }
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
    if (options.logLevel >= 0) {
        const auto stat = [&stats](int which) { return stats[static_cast<size_t>(which)]; };
        std::printf("packet log level         %d, Link Health open\n", options.logLevel);
        std::printf(
            "frames sent              %d: markers %d, accepted %d, bad CRC %d, runts %d, "
            "sequence gaps %d\n",
            frames, stat(kStatRxAttn), stat(kStatRxOk), stat(kStatBadCk), stat(kStatRunt),
            stat(kStatWrongPkt));
        std::printf("frames lost              %d\n",
                    frames - stat(kStatRxOk) - stat(kStatBadCk) + stat(kStatWrongPkt));
        std::printf("log lines                %ld taken, %ld lost\n", logTally.lines,
                    logTally.lost);
        std::printf("RSS start, end           %.1f MB, %.1f MB\n", rssStartKb / 1024.0,
                    rssEndKb / 1024.0);
    }
    if (options.stream == Stream::All || options.stream == Stream::Still ||
        options.stream == Stream::None || options.corrupt > 0 || options.logLevel >= 0)
        return 0;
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
