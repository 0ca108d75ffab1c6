// A new user's first review of a match, driven through the real window offscreen: the
// dashboard starts on COM1 (the simulator), File > Open Recording... opens the capture, the
// speed box goes to 4x, Space plays and pauses, the Markers button keeps only the damaged
// frames, Home and three Ctrl+Right land on the third one; the read-outs and lamps on screen
// must then be the `decode --csv` row of that moment. Each step waits for the state it needs. A
// plot is opened and zoomed in while the recording plays; the transport bar, the window and the
// plot are saved as pictures; Back to Live must show the simulator's stream again. Prints each
// step; exit status 0 when all held.
//
// usage: playback_walkthrough CAPTURE CSV PICTURES_PREFIX
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <string>
#include <vector>

#include "comm/marks_file.h"
#include "link/packet_map.h"
#include "platform/qt/boxes.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "session/playback_status.h"
#include "settings/preferences.h"
#include "tests/support/test_captures.h"
#include "ui/dashboard_picture.h"
#include "ui/dashboard_window.h"
#include "ui/plot_view.h"
#include "ui/plot_windows.h"
#include "ui/status_line.h"
#include "ui/transport_bar.h"

namespace {

constexpr int kWaitMs = 20000;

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

int g_failures = 0;

// "2024-05-01T18:04:05.123456789Z" as nanoseconds since 1970.
int64_t UtcNs(const std::string& text) {
    struct tm parts {};
    if (::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts) == nullptr) return 0;
    const std::size_t dot = text.find('.');
    const int64_t ns = dot == std::string::npos ? 0 : std::stoll(text.substr(dot + 1, 9));
    return int64_t{::timegm(&parts)} * 1'000'000'000 + ns;
}

void Step(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

bool Settled(RecordingPlayback& playback) {
    return QTest::qWaitFor(
        [&] {
            const CapturePlayer::Status s = playback.player()->status();
            return !s.pending && s.jumps > 0;
        },
        kWaitMs);
}

// The recording has played on to `ns` (its clock), or stopped.
bool PlayedTo(RecordingPlayback& playback, int64_t ns) {
    return QTest::qWaitFor([&] { return playback.positionNs() >= ns || !playback.playing(); },
                           kWaitMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: playback_walkthrough CAPTURE CSV PICTURES_PREFIX\n");
        return 2;
    }
    const std::string capture = argv[1];
    const CsvTable csv = ReadCsv(argv[2]);
    const std::string pictures = argv[3];
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InitOrvaneResources();
    ImportOldPreferences();  // as the program does: the script leaves an older registry.reg
    QtBoxPresenter boxes;
    SetBoxPresenter(&boxes);
    {
        LinkSession session;
        DashboardWindow window(session);
        OpenThis files(capture);
        window.SetFileDialogRunner(&files);
        window.Start();
        Step(QTest::qWaitForWindowExposed(&window), "the dashboard is up");
        const bool live = QTest::qWaitFor(
            [&] { return session.statusText().find("receiving") != std::string::npos; }, kWaitMs);
        Step(live, "COM1 shows the simulator: " + session.statusText());

        // An alarm the alarm code would have left beside the capture, a third of the way in.
        const int64_t firstUtc = UtcNs(csv.rows.front()[csv.Column("utc")]) -
                                 CsvTimeNs(csv.rows.front()[csv.Column("time")]);
        const int64_t lastOffset = CsvTimeNs(csv.rows.back()[csv.Column("time")]);
        Step(AppendMark(MarksPathFor(capture),
                        {firstUtc + lastOffset / 3, "warning", "Battery below 11.0 V"}) == 0,
             "a warning in " + MarksPathFor(capture));
        window.action("openRecording")->trigger();
        RecordingPlayback& playback = session.playback();
        Step(playback.markers().Count(kMarkerWarning) >= 1, "the slider shows the warning");
        Step(session.playingRecording() && session.openPort() == 0,
             "File > Open Recording... plays it, COM1 closed: " + session.statusText());
        TransportBar& bar = *window.transportBar();
        QComboBox* speed = bar.speedBox();
        speed->setCurrentIndex(speed->findData(4.0));
        emit speed->activated(speed->currentIndex());
        const int64_t started = playback.positionNs();
        QTest::keyClick(&window, Qt::Key_Space);
        Step(PlayedTo(playback, started + 1'000'000'000) && playback.speed() == 4,
             "playing at 4x: " + window.statusLine()->line().toStdString());
        // Space again pauses; a recording that played to its end meanwhile stops by itself.
        if (playback.playing()) QTest::keyClick(&window, Qt::Key_Space);
        Step(QTest::qWaitFor([&] { return !playback.playing(); }, kWaitMs), "Space pauses");

        for (QAction* item : bar.markersButton()->menu()->actions()) {
            const bool damaged = item->text().startsWith("Damaged frames");
            if (item->isChecked() != damaged) item->trigger();
        }
        Step(bar.shownKinds() == MarkerBit(kMarkerDamaged), "the markers shown: damaged frames");
        const std::size_t damaged = playback.markers().Count(kMarkerDamaged);
        std::vector<int64_t> markers;
        playback.markers().ForEach(MarkerBit(kMarkerDamaged),
                                   [&](int64_t t, int) { markers.push_back(t); });
        const int64_t third = markers.size() >= 3 ? markers[2] : 0;
        // Home and three presses, each once the one before has landed; paused, as playing at
        // 4x two markers a tenth of a second apart are 25 ms apart, closer than a window's turn.
        int64_t landed = 0;
        for (int i = 0; i < 4; ++i) {
            const uint64_t jumps = playback.player()->status().jumps;
            if (i == 0)
                QTest::keyClick(&window, Qt::Key_Home);
            else
                QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
            const bool moved = QTest::qWaitFor(
                [&] {
                    const CapturePlayer::Status status = playback.player()->status();
                    return status.jumps > jumps && !status.pending;
                },
                kWaitMs);
            landed = playback.positionNs();
            const int64_t wanted =
                i == 0 ? playback.firstNs() : markers[std::min<std::size_t>(i, markers.size()) - 1];
            if (!moved || landed != wanted) {
                Step(false, "press " + std::to_string(i + 1) + " landed at " +
                                PlaybackClockText(landed - playback.firstNs()));
            }
        }
        const int64_t paused = playback.positionNs();
        Step(damaged >= 3 && !playback.playing() && landed == third && paused == landed,
             "paused on the third of " + std::to_string(damaged) + " damaged-frame markers (" +
                 PlaybackClockText(third - playback.firstNs()) + "), landed at " +
                 PlaybackClockText(landed - playback.firstNs()));

        const int row = csv.RowAt(playback.firstNs(), paused);
        const int firstLed = csv.Column("battery_volts") + 1;
        std::string shown;
        // The window paints on its next display frame: the read-outs are waited for.
        const auto same = [&] {
            shown.clear();
            bool equal = row >= 0;
            for (int k = 0; equal && k < kReadoutCount; ++k) {
                const std::string text = window.picture()->readoutText(k).toStdString();
                const int column = k < kAnalogCount       ? firstLed + kLedCount + k
                                   : k == kReadoutVoltage ? csv.Column("battery_volts")
                                   : k == kReadoutTeam    ? csv.Column("team")
                                                          : csv.Column("channel");
                equal = equal && text == csv.rows[static_cast<std::size_t>(row)][column];
                shown += (k > 0 ? " " : "") + text;
            }
            for (int n = 0; equal && n < kLedCount; ++n) {
                equal = std::to_string(session.link().LedState(n)) ==
                        csv.rows[static_cast<std::size_t>(row)][firstLed + n];
            }
            return equal;
        };
        Step(QTest::qWaitFor(same, kWaitMs),
             "the read-outs and lamps are decode's row " + std::to_string(row + 1) + " (packet " +
                 csv.rows[static_cast<std::size_t>(std::max(row, 0))][2] + "): " + shown);

        // The pictures: the transport bar with its markers (all kinds again), the window.
        for (QAction* item : bar.markersButton()->menu()->actions()) {
            if (!item->isChecked()) item->trigger();
        }
        Step(playback.AddBookmark(third, "third damaged frame") == 0, "a bookmark on it");
        playback.SetRange(third - 5'000'000'000, third + 5'000'000'000);
        Step(bar.grab().save(QString::fromStdString(pictures + "-bar.png")),
             "the transport bar's picture");
        Step(window.grab().save(QString::fromStdString(pictures + "-window.png")),
             "the window's picture");

        // A plot while it plays from the middle on, zoomed in around the middle of its view.
        playback.SeekTo(playback.firstNs() + (playback.lastNs() - playback.firstNs()) / 2);
        Settled(playback);
        window.action("plot")->trigger();
        PlotWindow* plot = window.plots().windows().back();
        PlotChoices choices;
        choices.signalIds = {kLedCount + 0, kLedCount + 1, kLedCount + 2, kLedCount + 7,
                             kLedCount + 13};
        choices.windowSeconds = 60;
        plot->SetChoices(choices);
        plot->resize(900, 600);
        Step(QTest::qWaitForWindowExposed(plot), "Display > Plot... opens a plot");
        const int64_t middle = playback.positionNs();
        QTest::keyClick(&window, Qt::Key_Space);
        Step(PlayedTo(playback, middle + 2'000'000'000), "it plays on under the plot");
        for (int i = 0; i < 3; ++i) QTest::keyClick(plot->view(), Qt::Key_Plus);
        plot->Refresh();
        const int64_t span = plot->model().viewSpanNs();
        Step(!plot->model().following() && span < 60'000'000'000 &&
                 plot->model().viewEndNs() <= playback.positionNs() &&
                 plot->model().viewEndNs() >= playback.firstNs(),
             "a plot zoomed in to " + std::to_string(span / 1'000'000) + " ms while it plays");
        Step(plot->grab().save(QString::fromStdString(pictures + "-plot.png")),
             "the plot's picture");
        plot->close();

        QTest::mouseClick(bar.liveButton(), Qt::LeftButton);
        const int before = session.link().Stat(kStatRxOk);
        const bool back =
            !session.playingRecording() && session.openPort() == 1 &&
            QTest::qWaitFor([&] { return session.link().Stat(kStatRxOk) > before + 20; },
                            kWaitMs) &&
            QTest::qWaitFor(
                [&] { return session.statusText().find("receiving") != std::string::npos; },
                kWaitMs);
        Step(back, "Back to Live shows the simulator again: " + session.statusText());
        window.DoExit();
    }
    SetBoxPresenter(nullptr);
    std::printf("%s\n", g_failures == 0 ? "all steps held" : "some steps failed");
    return g_failures == 0 ? 0 : 1;
}
