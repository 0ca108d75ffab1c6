// What a plot window costs the dashboard at line rate, measured side by side in one run: the
// whole process's CPU share with the dashboard alone, then with one plot window showing four
// analog signals over a 60 s window, in turns; the plot's repaints a second; the resident
// memory at the end of each turn. With --soak, one plot window for a long run and the
// resident memory every 30 s, which stays flat once the packet history is full.
//
// The line-rate stream of line_feed.h feeds the dashboard in this process (offscreen unless a
// display is set). Before the first turn the stream runs for one plot window length, so every
// plot turn draws a full window of packets.
//
// usage: bench_ui_plot [seconds per turn=20] [turns=3] [SkipFrames=8]
//        bench_ui_plot --soak [seconds=600]
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ui/line_feed.h"
#include "platform/qt/app_colors.h"
#include "platform/qt/menu_bar.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "ui/dashboard_window.h"
#include "ui/plot_signals.h"
#include "ui/plot_view.h"
#include "ui/plot_windows.h"

namespace {

constexpr int kWindowSeconds = 60;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop as the program does (QTest::qWait would sleep between its passes).
void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Turn {
    double cpuShare;
    long rssKb;
    double paintsPerSecond;
};

Turn Measure(double seconds, PaintCounter* counter) {
    const double cpuStart = CpuSeconds();
    const int paintsStart = counter != nullptr ? counter->paints : 0;
    QElapsedTimer wall;
    wall.start();
    RunFor(seconds);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    return {(CpuSeconds() - cpuStart) / elapsed, ProcStatusKb("VmRSS:"),
            counter != nullptr ? (counter->paints - paintsStart) / elapsed : 0};
}

// Display > Plot..., then four analog signals over 60 s, stacked.
PlotWindow* OpenPlot(DashboardWindow& dlg, PaintCounter& counter) {
    dlg.menuBar()->Action(ID_DISPLAY_PLOT)->trigger();
    PlotWindow* window = dlg.plots().windows().back();
    PlotChoices choices;
    choices.signalIds = {kLedCount + 0, kLedCount + 1, kLedCount + 8, kLedCount + 7};
    choices.windowSeconds = kWindowSeconds;
    window->SetChoices(choices);
    window->view()->installEventFilter(&counter);
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "the plot window did not show\n");
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    const bool soak = argc > 1 && std::strcmp(argv[1], "--soak") == 0;
    const double seconds =
        soak ? (argc > 2 ? std::atof(argv[2]) : 600.0) : (argc > 1 ? std::atof(argv[1]) : 20.0);
    const int turns = soak ? 0 : (argc > 2 ? std::atoi(argv[2]) : 3);
    const int skipFrames = !soak && argc > 3 ? std::atoi(argv[3]) : 8;
    const double streamSeconds = kWindowSeconds + (soak ? seconds : 2 * turns * (seconds + 1)) + 5;

    LineFeed feed;
    if (!feed.Start(static_cast<int>(streamSeconds / LineFeed::kFrameSeconds), skipFrames))
        return 1;
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InitOrvaneResources();
    SetDialogColors(QColor(0, 0, 0), QColor(255, 255, 255));
    LinkSession session;
    auto* dlg = new DashboardWindow(session);
    if (!dlg->Create() || session.openPort() != 1) {
        std::fprintf(stderr, "the dashboard did not open COM1\n");
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(dlg) || !feed.Go()) return 1;
    std::printf("line rate %.1f frames/s, SkipFrames %d, %s\n", 1 / LineFeed::kFrameSeconds,
                skipFrames, getenv("DISPLAY") != nullptr ? "on the X display" : "offscreen");
    RunFor(kWindowSeconds);

    PaintCounter counter;
    if (soak) {
        OpenPlot(*dlg, counter);
        std::printf("soak: one plot window, 4 signals over %d s\n", kWindowSeconds);
        std::printf("%8s %10s %12s %10s\n", "time s", "RSS MB", "history", "paints/s");
        for (double t = 0; t < seconds; t += 30) {
            const Turn turn = Measure(30, &counter);
            std::printf("%8.0f %10.1f %12llu %10.1f\n", t + 30, turn.rssKb / 1024.0,
                        static_cast<unsigned long long>(session.history().Count()),
                        turn.paintsPerSecond);
            std::fflush(stdout);
        }
    } else {
        double alone = 0, plotted = 0;
        std::printf("%5s %18s %18s %10s %12s %12s\n", "turn", "CPU alone %", "CPU with plot %",
                    "paints/s", "RSS alone MB", "RSS plot MB");
        for (int k = 0; k < turns; ++k) {
            RunFor(1);
            const Turn a = Measure(seconds, nullptr);
            PlotWindow* window = OpenPlot(*dlg, counter);
            RunFor(1);
            const Turn b = Measure(seconds, &counter);
            window->close();
            alone += a.cpuShare;
            plotted += b.cpuShare;
            std::printf("%5d %18.2f %18.2f %10.1f %12.1f %12.1f\n", k + 1, a.cpuShare * 100,
                        b.cpuShare * 100, b.paintsPerSecond, a.rssKb / 1024.0, b.rssKb / 1024.0);
            std::fflush(stdout);
        }
        std::printf("mean: alone %.2f %%, with plot %.2f %%, the plot costs %.2f %% of one core\n",
                    alone / turns * 100, plotted / turns * 100, (plotted - alone) / turns * 100);
    }
    std::printf("peak RSS %.1f MB\n", ProcStatusKb("VmHWM:") / 1024.0);

    dlg->OnFileExit();
    delete dlg;
    feed.Finish();
    feed.Remove();
    return 0;
}
