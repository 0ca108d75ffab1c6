// Whole-dashboard figures at line rate with the display at 40 updates a second: CPU share and
// peak RSS of the window process (window thread plus reader), frame-to-lamp latency, and the
// time File > Exit takes while frames keep streaming.
//
// A child process writes frames into a pseudo-terminal that stands in for COM1, one every
// 26 byte times at 19200 baud, each with a new switch pattern (the frame's number) and new
// analog values, and records CLOCK_MONOTONIC after the last byte of each. The dashboard runs
// in this process (offscreen unless a display is set); built with -DORVANE_LATENCY=ON it logs
// the time of each paint that changes the lamps, and frame k counts as shown at the first
// paint showing frame k or a later one.
//
// usage: bench_ui_dashboard [seconds=20] [SkipFrames=0]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "link/dash_packet.h"
#include "platform/qt/app_colors.h"
#include "res/resources.h"
#include "ui/orvdlg.h"

namespace {

constexpr double kFrameSeconds = 26 * 10 / 19200.0;  // 2 sync + 24 bytes, 10 bits each

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

// The child: streams `frames` frames at line rate once `go` is readable, then stores the
// write-end time of each frame in `timesPath`.
[[noreturn]] void RunWriter(int master, int go, int frames, const std::string& timesPath) {
    char byte;
    if (read(go, &byte, 1) != 1) _exit(1);
    std::vector<int64_t> written(frames);
    const int64_t start = NowNs();
    for (int k = 0; k < frames; ++k) {
        const int64_t due = start + static_cast<int64_t>(k * kFrameSeconds * 1e9);
        timespec at{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        uint8_t frame[2 + kPacketSize] = {0xFF, 0xFF};
        uint8_t* p = frame + 2;
        p[kSwitches1to8] = static_cast<uint8_t>(k & 0xFF);
        p[kSwitches9to16] = static_cast<uint8_t>((k >> 8) & 0xFF);
        for (int a = 0; a < 7; ++a) p[2 * a] = static_cast<uint8_t>((k + a) % 200);
        for (int i : {16, 18, 19, 20, 21, 22}) p[i] = static_cast<uint8_t>((k + i) % 200);
        p[kBattery] = static_cast<uint8_t>(100 + k % 50);
        p[kTeamLow] = 42;
        p[kChannel] = 5;
        p[kSequence] = static_cast<uint8_t>(k);
        SealPacket(p);
        WriteAll(master, frame, sizeof frame);
        written[k] = NowNs();
    }
    FILE* out = std::fopen(timesPath.c_str(), "w");
    if (out != nullptr) {
        for (int64_t t : written) std::fprintf(out, "%lld\n", static_cast<long long>(t));
        std::fclose(out);
    }
    _exit(0);
}

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int skipFrames = argc > 2 ? std::atoi(argv[2]) : 0;
    const int measuredFrames = static_cast<int>(seconds / kFrameSeconds);
    const int frames = measuredFrames + static_cast<int>(5 / kFrameSeconds);  // streams on at exit

    char dir[] = "/tmp/orvane-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string base = dir;
    setenv("XDG_CONFIG_HOME", dir, 1);
    mkdir((base + "/orvane").c_str(), 0700);
    mkdir((base + "/orvane/ports").c_str(), 0700);
    if (chdir(dir) != 0) return 1;
    std::ofstream(base + "/orvane/registry.reg")
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"
           "\"DontShowWelcomeVersion\"=dword:00000002\r\n";
    std::ofstream("orvane.cfg") << "[Display]\r\nSkipFrames=" << skipFrames
                                << "\r\n[Comm]\r\nPort=1\r\n";
    const std::string paintsPath = base + "/paints.log";
    const std::string timesPath = base + "/writes.log";
    setenv("ORVANE_LATENCY_LOG", paintsPath.c_str(), 1);
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    const int keepSlave = open(ptsname(master), O_RDWR | O_NOCTTY);
    symlink(ptsname(master), (base + "/orvane/ports/COM1").c_str());
    int goPipe[2];
    if (pipe(goPipe) != 0) return 1;
    const pid_t writer = fork();
    if (writer == 0) RunWriter(master, goPipe[0], frames, timesPath);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InitOrvaneResources();
    SetDialogColors(QColor(0, 0, 0), QColor(255, 255, 255));
    auto* dlg = new OrvDlg;
    if (!dlg->Create() || dlg->comm().port() != 1) {
        std::fprintf(stderr, "the dashboard did not open COM1\n");
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(dlg)) return 1;

    const double cpuStart = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (write(goPipe[1], "g", 1) != 1) return 1;
    // A plain event loop, as the program runs: QTest::qWait would sleep between its passes.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuShare = (CpuSeconds() - cpuStart) / (wall.nsecsElapsed() / 1e9);

    QElapsedTimer exitTimer;
    exitTimer.start();
    dlg->OnFileExit();
    const double exitMs = exitTimer.nsecsElapsed() / 1e6;
    const long rssKb = PeakRssKb();
    delete dlg;

    int status = 0;
    waitpid(writer, &status, 0);
    close(keepSlave);
    close(master);

    std::vector<int64_t> written;
    for (std::ifstream in(timesPath); in;) {
        long long t;
        if (in >> t) written.push_back(t);
    }
    struct Paint {
        int64_t t;
        int frame;
    };
    std::vector<Paint> paints;
    for (std::ifstream in(paintsPath); in;) {
        long long t;
        std::string mask;
        if (!(in >> t >> mask)) break;
        const unsigned states = static_cast<unsigned>(std::stoul(mask, nullptr, 16));
        paints.push_back({t, static_cast<int>(states >> 16)});
    }

    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);

    std::printf("frames written           %d at line rate (%.1f per second), SkipFrames %d\n",
                measuredFrames, 1 / kFrameSeconds, skipFrames);
    std::printf("CPU share of one core    %.2f %%\n", cpuShare * 100);
    std::printf("peak RSS                 %.1f MB\n", rssKb / 1024.0);
    std::printf("File > Exit while streaming %.1f ms\n", exitMs);
    if (paints.empty()) {
        std::printf("latency                  not measured: build with -DORVANE_LATENCY=ON\n");
        return 0;
    }
    std::vector<double> latencyMs;
    size_t next = 0;
    for (int k = 1; k < measuredFrames && k < static_cast<int>(written.size()); ++k) {
        while (next < paints.size() && (paints[next].t < written[k] || paints[next].frame < k))
            ++next;
        if (next == paints.size()) break;
        latencyMs.push_back((paints[next].t - written[k]) / 1e6);
    }
    std::printf(
        "frame to lamp latency    p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu frames, "
        "%zu lamp paints)\n",
        Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99), Percentile(latencyMs, 1.0),
        latencyMs.size(), paints.size());
    return 0;
}
