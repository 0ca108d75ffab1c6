// Whole-dashboard figures at line rate with the display at 40 updates a second: CPU share and
// peak RSS of the window process (window thread plus reader), frame-to-lamp latency, and the
// time File > Exit takes while frames keep streaming.
//
// The line-rate stream of line_feed.h feeds the dashboard, which runs in this process
// (offscreen unless a display is set); built with -DORVANE_LATENCY=ON it logs the time of
// each paint that changes the lamps, and frame k counts as shown at the first paint showing
// frame k or a later one.
//
// usage: bench_ui_dashboard [seconds=20] [SkipFrames=0]
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ui/line_feed.h"
#include "platform/qt/app_colors.h"
#include "res/resources.h"
#include "ui/orvdlg.h"

namespace {

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int skipFrames = argc > 2 ? std::atoi(argv[2]) : 0;
    const int measuredFrames = static_cast<int>(seconds / LineFeed::kFrameSeconds);
    // The stream goes on while File > Exit is timed.
    const int frames = measuredFrames + static_cast<int>(5 / LineFeed::kFrameSeconds);

    LineFeed feed;
    if (!feed.Start(frames, skipFrames)) return 1;
    const std::string paintsPath = feed.dir() + "/paints.log";
    setenv("ORVANE_LATENCY_LOG", paintsPath.c_str(), 1);
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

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
    if (!feed.Go()) return 1;
    // A plain event loop, as the program runs: QTest::qWait would sleep between its passes.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuShare = (CpuSeconds() - cpuStart) / (wall.nsecsElapsed() / 1e9);

    QElapsedTimer exitTimer;
    exitTimer.start();
    dlg->OnFileExit();
    const double exitMs = exitTimer.nsecsElapsed() / 1e6;
    const long rssKb = ProcStatusKb("VmHWM:");
    delete dlg;
    feed.Finish();

    std::vector<int64_t> written;
    for (std::ifstream in(feed.timesPath()); in;) {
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

    feed.Remove();

    std::printf("frames written           %d at line rate (%.1f per second), SkipFrames %d\n",
                measuredFrames, 1 / LineFeed::kFrameSeconds, skipFrames);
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
