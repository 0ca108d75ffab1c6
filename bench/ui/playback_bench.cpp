// What playing a recording costs the whole dashboard, in this process, offscreen unless a
// display is set: one hour of stream at the line rate (48-byte reads 25 ms apart, 1% of the
// frames damaged) opened through File > Open Recording... as a user would; the time the open
// takes; seeks to random moments, from the request until the window has the jump (the
// session's jumped signal on the window's thread); and the process's CPU share (from
// /proc/self/stat through getrusage), the dashboard's paints a second and the resident memory
// while it plays at 16x alone, at 16x with a plot window following four signals, and at 1x.
// The goal at 16x is 3% of one core.
//
// usage: bench_ui_playback [seconds per turn=20] [SkipFrames=8]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ui/event_loop.h"
#include "bench/ui/line_feed.h"
#include "platform/capture_file.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "tools/simulate_stream.h"
#include "ui/dashboard_picture.h"
#include "ui/dashboard_window.h"
#include "ui/plot_windows.h"
#include "ui/status_line.h"

namespace {

constexpr int kHourOfFrames = 265000;
constexpr std::size_t kReadSize = 48;
constexpr int64_t kReadEveryNs = 25'000'000;
constexpr int64_t kStartNs = 1'700'000'000'000'000'000;
constexpr int kSeeks = 50;

bool WriteHour(const std::string& path) {
    StreamOptions options;
    options.corrupt = 0.01;
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kHourOfFrames; ++i) stream.Next(bytes);
    CaptureWriter writer;
    int error = 0;
    if (!writer.Open(path, error)) return false;
    int64_t t = kStartNs;
    for (std::size_t at = 0; at < bytes.size(); at += kReadSize, t += kReadEveryNs)
        writer.Write(bytes.data() + at,
                     static_cast<uint32_t>(std::min(kReadSize, bytes.size() - at)), t);
    return writer.Close(error);
}

struct Turn {
    double cpuShare;
    double paintsPerSecond;
    double streamSecondsPerSecond;
    long rssKb;
};

Turn Measure(double seconds, PaintCounter& counter, const RecordingPlayback& playback) {
    const double cpu = CpuSeconds();
    const int paints = counter.paints;
    const int64_t from = playback.positionNs();
    QElapsedTimer wall;
    wall.start();
    RunFor(seconds);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    return {(CpuSeconds() - cpu) / elapsed, (counter.paints - paints) / elapsed,
            static_cast<double>(playback.positionNs() - from) / 1e9 / elapsed,
            ProcStatusKb("VmRSS:")};
}

// Answers File > Open Recording... with the hour.
class OpenThis : public FileDialogRunner {
  public:
    explicit OpenThis(std::string path) : m_path(std::move(path)) {}
    bool Run(const FileDialogOptions&, std::string& path) override {
        path = m_path;
        return 1;
    }

  private:
    std::string m_path;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int skipFrames = argc > 2 ? std::atoi(argv[2]) : 8;
    LineFeed feed;  // the folder, the preferences and a COM1 that stays quiet
    if (!feed.Start(1, skipFrames)) return 1;
    const std::string hour = feed.dir() + "/hour.pcap";
    if (!WriteHour(hour)) return 1;
    if (getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InitOrvaneResources();
    LinkSession session;
    auto* dlg = new DashboardWindow(session);
    OpenThis files(hour);
    dlg->SetFileDialogRunner(&files);
    dlg->Start();
    if (!QTest::qWaitForWindowExposed(dlg)) return 1;
    PaintCounter counter;
    dlg->picture()->installEventFilter(&counter);

    QElapsedTimer open;
    open.start();
    dlg->action("openRecording")->trigger();
    const double openMs = open.nsecsElapsed() / 1e6;
    RecordingPlayback& playback = session.playback();
    if (!playback.active()) {
        std::fprintf(stderr, "the recording did not open\n");
        return 1;
    }
    std::printf("one hour: %llu records, %.1f MB; opened in %.1f ms (goal 200 ms)\n",
                static_cast<unsigned long long>(playback.index()->records()),
                static_cast<double>(std::filesystem::file_size(hour)) / 1e6, openMs);

    std::mt19937_64 random(11);
    std::uniform_int_distribution<int64_t> moment(playback.firstNs(), playback.lastNs());
    double total = 0, worst = 0;
    for (int i = 0; i < kSeeks; ++i) {
        QEventLoop loop;
        const auto connection =
            QObject::connect(&playback, &RecordingPlayback::jumped, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        playback.SeekTo(moment(random));
        loop.exec();
        QObject::disconnect(connection);
        const double ms = wall.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("seek as the window sees it: mean %.2f ms, worst %.2f ms of %d (goal 30 ms)\n",
                total / kSeeks, worst, kSeeks);

    playback.SeekTo(playback.firstNs() + (playback.lastNs() - playback.firstNs()) / 4);
    RunFor(0.5);
    std::printf("SkipFrames %d, %s, %.0f s a turn\n", skipFrames,
                getenv("DISPLAY") != nullptr ? "on the X display" : "offscreen", seconds);
    std::printf("%-22s %8s %10s %12s %8s\n", "turn", "CPU %", "paints/s", "stream s/s", "RSS MB");
    const auto report = [](const char* name, const Turn& t) {
        std::printf("%-22s %8.2f %10.1f %12.1f %8.1f\n", name, t.cpuShare * 100, t.paintsPerSecond,
                    t.streamSecondsPerSecond, t.rssKb / 1024.0);
        std::fflush(stdout);
    };
    playback.SetSpeed(16);
    playback.Play();
    RunFor(1);
    const Turn alone = Measure(seconds, counter, playback);
    report("16x", alone);

    dlg->action("plot")->trigger();
    PlotWindow* plot = dlg->plots().windows().back();
    PlotChoices choices;
    choices.signalIds = {kLedCount + 0, kLedCount + 1, kLedCount + 8, kLedCount + 7};
    choices.windowSeconds = 60;
    plot->SetChoices(choices);
    RunFor(1);
    report("16x with a plot", Measure(seconds, counter, playback));
    plot->close();

    playback.SetSpeed(1);
    RunFor(1);
    report("1x", Measure(seconds, counter, playback));
    std::printf("16x: %.2f %% of one core (goal 3 %%); peak RSS %.1f MB\n", alone.cpuShare * 100,
                ProcStatusKb("VmHWM:") / 1024.0);

    dlg->OnFileExit();
    delete dlg;
    feed.Go();
    feed.Finish();
    feed.Remove();
    return 0;
}
