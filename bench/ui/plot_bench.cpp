// What a plot window costs the dashboard at line rate, measured side by side in one run: the
// whole process's CPU share with the dashboard alone, then with one plot window following
// four analog signals over a 60 s window, then with a plot of the same four signals zoomed
// out to a full packet history (65 536 packets, almost 15 minutes) and dragged to and fro by
// the mouse, 60 moves a second, in turns; each plot's repaints a second; the resident memory
// at the end of each turn. With --soak, one plot window for a long run and the resident memory
// every 30 s, which stays flat once the packet history is full.
//
// The line-rate stream of line_feed.h feeds the dashboard in this process (offscreen unless a
// display is set). Before the first turn the stream runs for one plot window length, so every
// following turn draws a full window of packets. The dragged plot reads a history of its own,
// filled before the run, as the dashboard's would be after a quarter of an hour.
//
// usage: bench_ui_plot [seconds per turn=20] [turns=3] [SkipFrames=8]
//        bench_ui_plot --soak [seconds=600]
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui/event_loop.h"
#include "bench/ui/line_feed.h"
#include "link/default_labels.h"
#include "platform/qt/x11_images.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "ui/dashboard_window.h"
#include "ui/plot_clock.h"
#include "ui/plot_signals.h"
#include "ui/plot_view.h"
#include "ui/plot_windows.h"

namespace {

constexpr int kWindowSeconds = 60;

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

PlotChoices FourAnalogSignals() {
    PlotChoices choices;
    choices.signalIds = {kLedCount + 0, kLedCount + 1, kLedCount + 8, kLedCount + 7};
    choices.windowSeconds = kWindowSeconds;
    return choices;
}

// Display > Plot..., then four analog signals over 60 s, stacked.
PlotWindow* OpenPlot(DashboardWindow& dlg, PaintCounter& counter) {
    dlg.action("plot")->trigger();
    PlotWindow* window = dlg.plots().windows().back();
    window->SetChoices(FourAnalogSignals());
    window->view()->installEventFilter(&counter);
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "the plot window did not show\n");
    return window;
}

// A full history of the line-rate stream, its newest packet accepted now.
std::unique_ptr<PacketHistory> FullHistory() {
    auto history = std::make_unique<PacketHistory>();
    const int64_t packetNs = static_cast<int64_t>(LineFeed::kFrameSeconds * 1e9);
    const int64_t first = MonotonicNowNs() - (int64_t{PacketHistory::kCapacity} - 1) * packetNs;
    uint8_t packet[kPacketSize];
    for (uint64_t k = 0; k < PacketHistory::kCapacity; ++k) {
        CountingPacket(static_cast<int>(k), packet);
        history->Push(packet, first + static_cast<int64_t>(k) * packetNs);
    }
    return history;
}

// A plot of `history` zoomed out to all of it, with the left button held down on its view;
// Step moves the mouse by a few pixels, to and fro across the view.
class DraggedPlot {
  public:
    DraggedPlot(const PacketHistory& history, QWidget* owner, PaintCounter& counter)
        : m_window(
              history, [](int k) { return std::string(kDefaultLabels[k]); }, owner) {
        m_window.SetChoices(FourAnalogSignals());
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            std::fprintf(stderr, "the dragged plot window did not show\n");
        PlotView& view = *m_window.view();
        view.installEventFilter(&counter);
        for (int i = 0; i < 40; ++i) QTest::keyClick(&view, Qt::Key_Minus);
        const QRect lane = view.LaneRect(0);
        m_at = lane.center();
        m_left = lane.left() + lane.width() / 4;
        m_right = lane.right() - lane.width() / 4;
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    ~DraggedPlot() { Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }

    void Step() {
        if (m_at.x() + m_dx < m_left || m_at.x() + m_dx > m_right) m_dx = -m_dx;
        m_at.rx() += m_dx;
        Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    const PlotModel& model() const { return m_window.model(); }

  private:
    void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget& view = *m_window.view();
        QMouseEvent event(type, QPointF(m_at), QPointF(view.mapToGlobal(m_at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    PlotWindow m_window;
    QPoint m_at;
    int m_left = 0, m_right = 0;
    int m_dx = 4;
};

}  // namespace

int main(int argc, char** argv) {
    const bool soak = argc > 1 && std::strcmp(argv[1], "--soak") == 0;
    const double seconds =
        soak ? (argc > 2 ? std::atof(argv[2]) : 600.0) : (argc > 1 ? std::atof(argv[1]) : 20.0);
    const int turns = soak ? 0 : (argc > 2 ? std::atoi(argv[2]) : 3);
    const int skipFrames = !soak && argc > 3 ? std::atoi(argv[3]) : 8;
    const double streamSeconds = kWindowSeconds + (soak ? seconds : 3 * turns * (seconds + 1)) + 5;

    LineFeed feed;
    if (!feed.Start(static_cast<int>(streamSeconds / LineFeed::kFrameSeconds), skipFrames))
        return 1;
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int qtArgc = 1;
    PreferCopiedX11Images();  // as the program does
    QApplication app(qtArgc, argv);
    InitOrvaneResources();
    LinkSession session;
    auto* dlg = new DashboardWindow(session);
    dlg->Start();
    if (session.openPort() != 1) {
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
        const std::unique_ptr<PacketHistory> full = FullHistory();
        double alone = 0, plotted = 0, dragged = 0;
        std::printf("CPU in %% of one core, RSS in MB\n");
        std::printf("%5s %12s %12s %12s %10s %10s %10s %10s %10s\n", "turn", "CPU alone %",
                    "CPU plot %", "CPU drag %", "paints/s", "drag p/s", "RSS alone", "RSS plot",
                    "RSS drag");
        for (int k = 0; k < turns; ++k) {
            RunFor(1);
            const Turn a = Measure(seconds, nullptr);
            PlotWindow* window = OpenPlot(*dlg, counter);
            RunFor(1);
            const Turn b = Measure(seconds, &counter);
            window->close();
            RunFor(1);
            PaintCounter dragCounter;
            Turn c{};
            {
                DraggedPlot drag(*full, dlg, dragCounter);
                QTimer mouse;
                QObject::connect(&mouse, &QTimer::timeout, [&] { drag.Step(); });
                mouse.start(16);
                RunFor(1);
                c = Measure(seconds, &dragCounter);
                if (drag.model().view().size() < PacketHistory::kCapacity / 2)
                    std::fprintf(stderr, "the dragged plot shows %zu packets only\n",
                                 drag.model().view().size());
            }
            alone += a.cpuShare;
            plotted += b.cpuShare;
            dragged += c.cpuShare;
            std::printf("%5d %12.2f %12.2f %12.2f %10.1f %10.1f %10.1f %10.1f %10.1f\n", k + 1,
                        a.cpuShare * 100, b.cpuShare * 100, c.cpuShare * 100, b.paintsPerSecond,
                        c.paintsPerSecond, a.rssKb / 1024.0, b.rssKb / 1024.0, c.rssKb / 1024.0);
            std::fflush(stdout);
        }
        std::printf(
            "mean: alone %.2f %%, with plot %.2f %%, the plot costs %.2f %% of one core; "
            "dragged over the whole history %.2f %% (%.2f %% more than alone)\n",
            alone / turns * 100, plotted / turns * 100, (plotted - alone) / turns * 100,
            dragged / turns * 100, (dragged - alone) / turns * 100);
    }
    std::printf("peak RSS %.1f MB\n", ProcStatusKb("VmHWM:") / 1024.0);

    dlg->OnFileExit();
    delete dlg;
    feed.Finish();
    feed.Remove();
    return 0;
}
