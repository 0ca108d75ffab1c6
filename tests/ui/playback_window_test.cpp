// A recording played in the dashboard window, as a user drives it: File > Open Recording...
// closes COM1 and shows the transport bar; Space, the arrows, Shift+arrows, Ctrl+arrows and
// End move it, and the read-outs on screen follow; M asks for a bookmark's name and keeps it
// in the marks file; I, O and Export Range... write the range; Back to Live reopens COM1 on
// its pty; a dropped file that is no capture gives a box and the port stays, one cut short
// plays and says where it ends; File > Recent Recordings lists what was recorded and played,
// and choosing an entry plays it, or takes a gone file off with a box. A FIFO, a folder, a
// file of a million sections or too many interfaces get their box at once from every way in,
// or play; a bookmark the full marks file cannot take gets a box.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <memory>
#include <string>

#include "comm/marks_file.h"
#include "comm/playback_markers.h"
#include "link/packet_map.h"
#include "settings/recent_recordings.h"
#include "tests/settings/settings_fakes.h"
#include "tests/support/crafted_captures.h"
#include "tests/support/test_captures.h"
#include "tests/ui/ui_test_support.h"
#include "tools/simulate_stream.h"
#include "ui/dashboard_window.h"
#include "ui/playback_slider.h"
#include "ui/transport_bar.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int64_t kSecond = 1'000'000'000;

// Answers each file dialog with the next path (Cancel when none is left).
class ScriptedPaths : public FileDialogRunner {
  public:
    bool Run(const FileDialogOptions& options, std::string& path) override {
        asked.push_back(std::string(options.save ? "save " : "open ") + path);
        if (answers.empty()) return false;
        path = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    std::vector<std::string> answers;
    std::vector<std::string> asked;
};

class PlaybackWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        StreamOptions options;
        options.corrupt = 0.02;
        s_reads = new std::vector<TestRead>(SimulatedReads(options, 30, {{12, 2}}));
        s_folder = new std::string(TestTempFolder());
        s_capture = new std::string(*s_folder + "/match.pcap");
        ASSERT_TRUE(WriteTestCapture(*s_capture, *s_reads));
    }
    static void TearDownTestSuite() {
        delete s_reads;
        delete s_capture;
        delete s_folder;
    }

    void SetUp() override {
        std::remove(MarksPathFor(*s_capture).c_str());
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dlg->SetFileDialogRunner(&files);
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        ASSERT_EQ(session().openPort(), 1);
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
    }
    LinkSession& session() const { return dash->session; }
    RecordingPlayback& playback() const { return dash->session.playback(); }
    TransportBar& bar() const { return *dlg->transportBar(); }

    bool OpenByMenu() {
        files.answers = {*s_capture};
        dlg->action("openRecording")->trigger();
        return session().playingRecording() && Settled();
    }
    // Every control carried out, and the window shows where it landed: the slider there and
    // the read-outs painted with the session's values (a display frame after the landing).
    bool Settled() {
        return QTest::qWaitFor(
            [&] {
                const CapturePlayer::Status s = playback().player()->status();
                if (s.pending || s.jumps == 0 || bar().slider()->positionNs() != s.positionNs)
                    return false;
                for (int k = 0; k < kReadoutCount; ++k) {
                    if (FieldText(k) != session().display().ReadoutText(k)) return false;
                }
                return true;
            },
            kWaitMs);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(dlg, key, modifiers);
    }
    // A drag over the window, then the drop; true when the window took it.
    bool Drop(const QMimeData& data) {
        const QPoint at = dlg->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg, &drop);
        return drop.isAccepted();
    }
    std::string FieldText(int readout) const {
        return dlg->picture()->readoutText(readout).toStdString();
    }

    static std::vector<TestRead>* s_reads;
    static std::string* s_folder;
    static std::string* s_capture;
    ScriptedPaths files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
};

std::vector<TestRead>* PlaybackWindowTest::s_reads = nullptr;
std::string* PlaybackWindowTest::s_folder = nullptr;
std::string* PlaybackWindowTest::s_capture = nullptr;

TEST_F(PlaybackWindowTest, TheKeysMoveThePlaybackAndTheScreenFollows) {
    EXPECT_FALSE(bar().isVisible());
    EXPECT_FALSE(dlg->action("backToLive")->isEnabled());
    Key(Qt::Key_Space);  // no recording: nothing to play
    EXPECT_FALSE(session().playingRecording());

    ASSERT_TRUE(OpenByMenu());
    EXPECT_EQ(files.asked, std::vector<std::string>{"open "});
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(session().openPort(), 0);
    EXPECT_TRUE(dlg->action("backToLive")->isEnabled());
    EXPECT_EQ(dlg->statusLine()->line().toStdString(),
              "paused match.pcap \u00b7 00:00.0 of 00:29.9 \u00b7 1\u00d7");

    Key(Qt::Key_Space);
    EXPECT_TRUE(playback().playing());
    Key(Qt::Key_Space);
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(playback().playing());

    const int64_t first = s_reads->front().unixTimeNs;
    Key(Qt::Key_Home);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(playback().positionNs(), first);
    Key(Qt::Key_Right);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(playback().positionNs(), (*s_reads)[1].unixTimeNs);  // every read brings a packet
    // What is on screen is the session's, and so the decoded row's (session tests).
    for (int k = 0; k < kReadoutCount; ++k)
        EXPECT_EQ(FieldText(k), session().display().ReadoutText(k)) << k;

    Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(playback().positionNs(), (*s_reads)[1].unixTimeNs + TransportBar::kJumpNs);
    Key(Qt::Key_Left);
    ASSERT_TRUE(Settled());
    EXPECT_LT(playback().positionNs(), (*s_reads)[1].unixTimeNs + TransportBar::kJumpNs);

    // Only the device lost and back: the next marker is where it went away at 12 s.
    bar().SetShownKinds(MarkerBit(kMarkerLost) | MarkerBit(kMarkerReconnected));
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(Settled());
    const int64_t lost = playback().positionNs();
    EXPECT_GE(lost, first + 11 * kSecond);
    EXPECT_LT(lost, first + 12 * kSecond);
    EXPECT_TRUE(session().IsStale(lost + 2 * kSecond));
    Key(Qt::Key_BracketRight);
    ASSERT_TRUE(Settled());
    EXPECT_GE(playback().positionNs() - lost, 2 * kSecond);
    Key(Qt::Key_BracketLeft);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(playback().positionNs(), lost);

    Key(Qt::Key_End);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(playback().positionNs(), s_reads->back().unixTimeNs);
}

TEST_F(PlaybackWindowTest, TheSliderJumpsOnAClickAndPicksARangeOnADrag) {
    ASSERT_TRUE(OpenByMenu());
    PlaybackSlider& slider = *bar().slider();
    const int64_t first = s_reads->front().unixTimeNs;
    const int64_t span = s_reads->back().unixTimeNs - first;
    const int y = slider.height() / 2;
    const auto x = [&](double f) {
        return static_cast<int>(slider.XOf(first + static_cast<int64_t>(f * span)));
    };
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x(0.5), y));
    ASSERT_TRUE(Settled());
    // Within a pixel's worth of the middle.
    EXPECT_NEAR(static_cast<double>(playback().positionNs() - first), span / 2.0,
                static_cast<double>(span) / slider.width() * 2);
    EXPECT_FALSE(playback().hasRange());

    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x(0.25), y));
    QTest::mouseMove(&slider, QPoint(x(0.5), y));
    QTest::mouseMove(&slider, QPoint(x(0.75), y));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x(0.75), y));
    ASSERT_TRUE(playback().hasRange());
    EXPECT_NEAR(static_cast<double>(playback().range().fromNs - first), span * 0.25,
                static_cast<double>(span) / slider.width() * 2);
    EXPECT_NEAR(static_cast<double>(playback().range().toNs - first), span * 0.75,
                static_cast<double>(span) / slider.width() * 2);
    // A drag picks a range and leaves the position where it was.
    EXPECT_NEAR(static_cast<double>(playback().positionNs() - first), span / 2.0,
                static_cast<double>(span) / slider.width() * 2);
    EXPECT_NE(slider.TipAt(x(0.5)).toStdString().find(" UTC"), std::string::npos);
}

TEST_F(PlaybackWindowTest, ABookmarkIsNamedAndKeptBesideTheCaptureAndARangeExports) {
    ASSERT_TRUE(OpenByMenu());
    playback().SeekTo(s_reads->front().unixTimeNs + 5 * kSecond);
    ASSERT_TRUE(Settled());
    DialogScript name(dlg, [](QDialog* dialog) {
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setTextValue("kick\noff");
            input->accept();
        }
    });
    Key(Qt::Key_M);
    EXPECT_EQ(name.seen(), 1);
    // Offscreen, nothing gives the window back its activation when the box closes.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    std::vector<Mark> marks;
    ASSERT_EQ(ReadMarks(MarksPathFor(*s_capture), marks), 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (Mark{s_reads->front().unixTimeNs + 5 * kSecond, "bookmark", "kick off"}));
    EXPECT_EQ(playback().markers().Count(kMarkerBookmark), 1u);

    Key(Qt::Key_I);
    playback().SeekTo(s_reads->front().unixTimeNs + 8 * kSecond);
    ASSERT_TRUE(Settled());
    Key(Qt::Key_O);
    ASSERT_TRUE(playback().hasRange());
    const std::string csv = *s_folder + "/range.csv";
    files.answers = {csv};
    dlg->action("exportRange")->trigger();
    EXPECT_EQ(files.asked.back(), "save match-range.pcap");
    const CsvTable table = ReadCsv(csv);
    ASSERT_FALSE(table.rows.empty());
    // Three seconds of packets, as many as decode counts there (export tests compare rows).
    EXPECT_GT(table.rows.size(), 200u);
    EXPECT_LT(table.rows.size(), 230u);
}

TEST_F(PlaybackWindowTest, MatchReportWritesThePlayingRecordingsPageAsksBeforeReplacingOne) {
    QAction* report = dlg->action("matchReport");
    EXPECT_FALSE(report->isEnabled()) << "live, with no recording made, there is nothing to report";
    ASSERT_TRUE(OpenByMenu());
    EXPECT_TRUE(report->isEnabled());
    session().labels().SetText(0, "Radio OK");
    const std::string page = *s_folder + "/report.html";
    std::remove(page.c_str());
    files.answers = {page};
    report->trigger();
    EXPECT_EQ(files.asked.back(), "save match.html");
    const std::string html = ReadFileText(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<title>Match report: match.pcap"), std::string::npos);
    EXPECT_NE(html.find("Radio OK"), std::string::npos) << "the window's labels name the signals";
    EXPECT_EQ(dlg->statusBar()->currentMessage().toStdString(), "Wrote the match report " + page);

    // Onto an existing file: the question first, and No keeps the file.
    WriteFileText(page, "kept");
    ScriptedBoxes boxes(BoxAnswer::kReject);
    files.answers = {page};
    report->trigger();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{page + " already exists.\nDo you want to replace it?"});
    EXPECT_EQ(ReadFileText(page), "kept");
}

TEST_F(PlaybackWindowTest, BackToLiveReopensThePortAndShowsItsStreamAgain) {
    ASSERT_TRUE(OpenByMenu());
    QTest::mouseClick(bar().liveButton(), Qt::LeftButton);
    EXPECT_FALSE(session().playingRecording());
    EXPECT_FALSE(bar().isVisible());
    ASSERT_EQ(session().openPort(), 1);
    const int before = session().link().Stat(kStatRxOk);
    std::vector<uint8_t> bytes;
    FrameStream stream{StreamOptions{}};
    for (int i = 0; i < 20; ++i) stream.Next(bytes);
    ASSERT_TRUE(WriteToCom1(bytes));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return session().link().Stat(kStatRxOk) >= before + 19; }, kWaitMs));
    EXPECT_EQ(dlg->statusLine()->line().toStdString().rfind("COM1 \u2192 ", 0), 0u)
        << dlg->statusLine()->line().toStdString();
}

// A recording cut short while it plays (ten minutes of stream: more than the player reads
// ahead): a box says so and offers Back to Live, which reopens COM1.
TEST_F(PlaybackWindowTest, ARecordingThatChangesWhileItPlaysSaysSoAndOffersBackToLive) {
    const std::string path = *s_folder + "/shrinking.pcap";
    ASSERT_TRUE(WriteTestCapture(path, SimulatedReads(StreamOptions{}, 600)));
    files.answers = {path};
    dlg->action("openRecording")->trigger();
    ASSERT_TRUE(session().playingRecording());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    playback().SetSpeed(CapturePlayer::kFastest);
    playback().Play();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = dlg->findChild<QMessageBox*>();
            return box != nullptr && box->isVisible();
        },
        kWaitMs));
    EXPECT_EQ(box->windowTitle().toStdString(), "Orvane");
    EXPECT_EQ(box->text().toStdString(), "shrinking.pcap stopped playing.");
    EXPECT_EQ(box->informativeText().toStdString().rfind("Reading " + path + " failed: ", 0), 0u)
        << box->informativeText().toStdString();
    QAbstractButton* live = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Back to Live") live = button;
    }
    ASSERT_NE(live, nullptr);
    live->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session().playingRecording(); }, kWaitMs));
    EXPECT_EQ(session().openPort(), 1);
    std::remove(path.c_str());
}

// orvane FILE.pcap: the recording plays and no port opens; COM1, the start-up port, is what
// Back to Live opens.
TEST(PlaybackAtStart, ARecordingNamedAtStartOpensNoPortAndBackToLiveOpensTheStartUpPort) {
    const std::string path = TestTempFolder() + "/at-start.pcap";
    ASSERT_TRUE(WriteTestCapture(path, SimulatedReads(StreamOptions{}, 5)));
    TestDashboard dash;
    dash.window.SetStartupRecording(path);
    dash.window.Start();
    ASSERT_TRUE(dash.session.playingRecording());
    EXPECT_EQ(dash.session.openPort(), 0);
    EXPECT_EQ(dash.session.markedPort(), 1);
    const auto events = [&dash] {
        std::vector<std::string> texts;
        for (int row = 0; row < dash.session.log().rowCount(); ++row)
            texts.push_back(dash.session.log().EventText(row));
        return texts;
    };
    EXPECT_EQ(events(), std::vector<std::string>{"playing " + path});
    dash.session.BackToLive();
    EXPECT_EQ(dash.session.openPort(), 1);
    const std::string com1 =
        "opened COM1 (" + std::string(ptsname(TestCom1().masterFd)) + ") at 19200 8N1";
    EXPECT_EQ(events(),
              (std::vector<std::string>{"playing " + path, "stopped playing " + path, com1}));
    dash.window.DoExit();
}

TEST_F(PlaybackWindowTest, ADroppedFilePlaysOrABoxSaysWhyNotOrWhereItEnds) {
    ScriptedBoxes boxes(BoxAnswer::kAccept);
    const std::string notes = *s_folder + "/notes.txt";
    std::ofstream(notes) << "hello\n";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(notes))});
    EXPECT_TRUE(Drop(data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Shown().empty(); }, kWaitMs));
    EXPECT_EQ(
        boxes.Shown()[0].text,
        "Cannot play " + notes + ": it is no capture (pcap or pcapng).\n\nThe port is as it was.");
    EXPECT_EQ(session().openPort(), 1);
    EXPECT_FALSE(bar().isVisible());

    // A capture cut short plays up to its last whole record, and says so.
    const std::string cut = *s_folder + "/cut.pcap";
    {
        std::ifstream in(*s_capture, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(bytes.size() - 5);
        std::ofstream(cut, std::ios::binary) << bytes;
    }
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(cut))});
    EXPECT_TRUE(Drop(data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Shown().size() == 2; }, kWaitMs));
    EXPECT_EQ(boxes.Shown()[1].text,
              "cut.pcap: it ends inside a record. It plays up to 00:29.9, its last whole record.");
    EXPECT_TRUE(session().playingRecording());

    // A capture dropped plays.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(*s_capture))});
    EXPECT_TRUE(Drop(data));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session().playingRecording(); }, kWaitMs));
    EXPECT_TRUE(bar().isVisible());
}

TEST_F(PlaybackWindowTest, RecentRecordingsListsWhatWasRecordedOrPlayedAndChoosingOnePlaysIt) {
    // A fresh start with nothing listed: one disabled "(none)".
    dlg->DoExit();
    dash.reset();
    ASSERT_TRUE(SetRecentRecordingsPreference(RecentRecordings()));
    dash = std::make_unique<TestDashboard>();
    dlg = &dash->window;
    dlg->SetFileDialogRunner(&files);
    dlg->Start();
    QMenu* recent = dlg->recentMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(dlg->action("recentRecordings")->menu(), recent);
    const auto texts = [&] {
        std::vector<std::string> shown;
        for (const QAction* entry : recent->actions())
            shown.push_back(entry->text().toStdString() + (entry->isEnabled() ? "" : " (off)"));
        return shown;
    };
    EXPECT_EQ(texts(), std::vector<std::string>{"(none) (off)"});

    // A recording made, then two played through Open Recording...
    const std::string made = *s_folder + "/made.pcap";
    int error = 0;
    ASSERT_TRUE(session().StartRecording(made, error)) << error;
    EXPECT_EQ(session().StopRecording(), 0);
    const std::string other = *s_folder + "/other & more.pcap";
    ASSERT_TRUE(WriteTestCapture(other, *s_reads));
    ASSERT_TRUE(OpenByMenu());
    files.answers = {other};
    dlg->action("openRecording")->trigger();
    ASSERT_EQ(playback().path(), other);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"&1 other && more.pcap", "&2 match.pcap", "&3 made.pcap"}));
    EXPECT_EQ(recent->actions()[1]->toolTip().toStdString(), *s_capture);
    EXPECT_EQ(RecentRecordingsPreference().paths(), dlg->recentRecordings().paths());

    // Choosing an entry plays it as Open Recording... does, with no file dialog, and moves
    // it to the top.
    session().BackToLive();
    const std::size_t asked = files.asked.size();
    recent->actions()[1]->trigger();
    EXPECT_TRUE(session().playingRecording());
    EXPECT_EQ(playback().path(), *s_capture);
    EXPECT_TRUE(Settled());
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(files.asked.size(), asked);
    EXPECT_EQ(texts()[0], "&1 match.pcap");

    // A file that is gone: the box of Open Recording... says it left the list, and the
    // recording playing goes on.
    ASSERT_EQ(std::remove(other.c_str()), 0);
    ScriptedBoxes boxes(BoxAnswer::kAccept);
    ASSERT_EQ(texts()[1], "&2 other && more.pcap");
    recent->actions()[1]->trigger();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Cannot play " + other +
                                         ": No such file or directory.\n\nIt was taken off File > "
                                         "Recent Recordings. The port is as it was.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"&1 match.pcap", "&2 made.pcap"}));
    EXPECT_EQ(playback().path(), *s_capture);
}

// Named on the command line, chosen in File > Recent Recordings or dropped: what cannot be
// played gets its box at once, whatever the file is, and the port stays; what can, plays.
TEST_F(PlaybackWindowTest, ARelativeEntryWhoseFileIsGoneLeavesTheListWhenChosen) {
    // Older versions listed a file as it was named on the command line, relative to where the
    // program started.
    dlg->DoExit();
    dash.reset();
    ASSERT_TRUE(SetRecentRecordingsPreference(RecentRecordings::FromPaths({"gone.pcap"})));
    ASSERT_NE(::access("gone.pcap", F_OK), 0);
    dash = std::make_unique<TestDashboard>();
    dlg = &dash->window;
    dlg->Start();
    ScriptedBoxes boxes(BoxAnswer::kAccept);
    ASSERT_EQ(dlg->recentMenu()->actions().size(), 1);
    dlg->recentMenu()->actions()[0]->trigger();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "Cannot play gone.pcap: No such file or directory.\n\nIt was "
                                 "taken off File > Recent Recordings. The port is as it was."});
    EXPECT_TRUE(RecentRecordingsPreference().empty());
    ASSERT_EQ(dlg->recentMenu()->actions().size(), 1);
    EXPECT_EQ(dlg->recentMenu()->actions()[0]->text().toStdString(), "(none)");
}

TEST_F(PlaybackWindowTest, CraftedFilesGetTheirBoxAtOnceFromEveryWayInOrPlay) {
    const std::string fifo = *s_folder + "/pipe.pcap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = *s_folder + "/link-to-pipe.pcap";
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const crafted::Bytes data = {0xFF, 0xFF, 1, 2, 3, 4};
    const std::string sections = *s_folder + "/sections.pcapng";
    ASSERT_TRUE(crafted::WriteBytes(
        sections, crafted::SectionBomb(300'000, 100, data, uint64_t(kTestStartNs))));
    const std::string interfaces = *s_folder + "/interfaces.pcapng";
    ASSERT_TRUE(crafted::WriteBytes(interfaces, crafted::InterfaceBomb(65'537, data)));
    const auto refused = [](const std::string& path, const std::string& why) {
        return "Cannot play " + path + ": " + why + ".\n\nThe port is as it was.";
    };
    const std::string notRegular = "it is not a regular file";
    ScriptedBoxes boxes(BoxAnswer::kAccept);

    dlg->DoExit();
    dash.reset();
    RecentRecordings listed;
    listed.Add(fifo);
    ASSERT_TRUE(SetRecentRecordingsPreference(listed));
    dash = std::make_unique<TestDashboard>();
    dlg = &dash->window;
    dlg->SetStartupRecording(fifo);
    dlg->Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{refused(fifo, notRegular)});
    dlg->recentMenu()->actions()[0]->trigger();
    EXPECT_EQ(boxes.Texts().back(), refused(fifo, notRegular));

    const std::pair<std::string, std::string> drops[] = {
        {linkToFifo, refused(linkToFifo, notRegular)},
        {*s_folder, refused(*s_folder, notRegular)},
        {interfaces, refused(interfaces,
                             "the interface description at byte 2097180 is one too many: a "
                             "capture may describe at most 65536 interfaces")},
        {sections, ""},
    };
    for (const auto& [path, box] : drops) {
        const std::size_t shown = boxes.Shown().size();
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        EXPECT_TRUE(Drop(dropped)) << path;
        if (box.empty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return session().playingRecording(); }, kWaitMs));
            EXPECT_EQ(playback().index()->records(), 100u);
            EXPECT_EQ(boxes.Shown().size(), shown);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Shown().size() > shown; }, kWaitMs))
                << path;
            EXPECT_EQ(boxes.Texts().back(), box);
            EXPECT_EQ(session().openPort(), 1) << path;
        }
    }
    ::unlink(linkToFifo.c_str());
    ::unlink(fifo.c_str());
}

// A bookmark that would take the marks file past its limit stays on the slider until the
// recording closes; the file is left as it was, and a box says why.
TEST_F(PlaybackWindowTest, ABookmarkTheFullMarksFileCannotTakeGetsABox) {
    const std::string marks = MarksPathFor(*s_capture);
    // 20 bytes short of the limit, in bookmarks of 100 bytes (the first one longer).
    std::string before = std::string(kMarksHeader) + '\n';
    const std::size_t room = kMaxMarksFileBytes - 20 - before.size();
    const std::string time = std::to_string(s_reads->front().unixTimeNs);
    for (std::size_t i = 0; i < room / 100; ++i) {
        const std::size_t length = i == 0 ? 100 + room % 100 : 100;
        before += time + " bookmark " + std::string(length - 30, 'x') + '\n';
    }
    ASSERT_EQ(before.size(), kMaxMarksFileBytes - 20);
    std::ofstream(marks, std::ios::binary) << before;
    ASSERT_TRUE(OpenByMenu());
    const std::size_t bookmarks = playback().markers().Count(kMarkerBookmark);
    ScriptedBoxes boxes(BoxAnswer::kAccept);
    DialogScript name(dlg, [](QDialog* dialog) {
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setTextValue("one too many");
            input->accept();
        }
    });
    Key(Qt::Key_M);
    EXPECT_EQ(name.seen(), 1);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"The bookmark is kept until the recording closes, but "
                                       "could not be saved in " +
                                       marks + ": it is full (a marks file holds at most 8 MiB)."});
    EXPECT_EQ(playback().markers().Count(kMarkerBookmark), bookmarks + 1);
    std::ifstream in(marks, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>()) == before);
}

}  // namespace
