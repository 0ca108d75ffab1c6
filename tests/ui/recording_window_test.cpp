// File > Record Stream... and Stop Recording in the dashboard window: the save dialog and its
// offered name, the item's text and mark, every read of the port in the file across a
// reconnect, the match report of the recording just made, a failed write that ends the recording
// with a box while the dashboard goes on, and a pipe or a device refused without waiting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QKeySequence>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/capture_file.h"
#include "session/session_archive.h"
#include "tests/ui/ui_test_support.h"
#include "tools/simulate_stream.h"
#include "ui/dashboard_window.h"
#include "ui/recording_preferences.h"

namespace {

constexpr int kWaitMs = 10000;

// Answers the save dialog with a chosen path (or Cancel when it is empty).
class ScriptedSave : public FileDialogRunner {
  public:
    bool Run(const FileDialogOptions& options, std::string& path) override {
        offered.push_back(path);
        saves.push_back(options.save);
        if (answer.empty()) return false;
        path = answer;
        return true;
    }
    std::string answer;
    std::vector<std::string> offered;
    std::vector<bool> saves;
};

class RecordingWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The recordings folder the dialog offers is made in a data folder of the test's own.
        char pattern[] = "/tmp/orvane-data-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dataHome = pattern;
        ::setenv("XDG_DATA_HOME", pattern, 1);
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
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dataHome);
    }
    LinkSession& session() const { return dash->session; }

    QAction* Item() const { return dlg->action("recordStream"); }
    bool Marked() const { return dlg->action("recordStream")->isChecked(); }

    // Writes `frames` more frames to COM1 and waits until the window has accepted them.
    std::vector<uint8_t> Send(int frames) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < frames; ++i) m_stream.Next(bytes);
        const int before = session().link().Stat(kStatRxOk);
        EXPECT_TRUE(WriteToCom1(bytes));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return session().link().Stat(kStatRxOk) - before >= frames; }, kWaitMs));
        return bytes;
    }

    std::string dataHome;
    ScriptedSave files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;

  private:
    FrameStream m_stream{StreamOptions{}};
};

std::vector<uint8_t> CapturedBytes(const std::string& path, std::size_t* records) {
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.message();
    std::vector<uint8_t> bytes;
    CaptureRecord record;
    *records = 0;
    while (reader.Read(record) == CaptureReader::kRecord) {
        bytes.insert(bytes.end(), record.bytes, record.bytes + record.count);
        ++*records;
    }
    return bytes;
}

TEST_F(RecordingWindowTest, RecordsEveryReadUntilStopRecordingAlsoAcrossAReconnect) {
    EXPECT_EQ(Item()->text().toStdString(), "Record S&tream...");
    EXPECT_FALSE(dlg->action("matchReport")->isEnabled());
    // In the test's own folder: a name another run left in /tmp would be asked about first.
    files.answer = dataHome + "/window." + std::to_string(::getpid()) + ".pcap";
    Item()->trigger();
    ASSERT_EQ(files.offered.size(), 1u);
    EXPECT_TRUE(files.saves[0]);
    // A name from the date and time, in the user's recordings folder, made private.
    const std::string folder = dataHome + "/orvane/recordings/";
    EXPECT_EQ(files.offered[0].rfind(folder, 0), 0u) << files.offered[0];
    EXPECT_TRUE(std::regex_match(files.offered[0].substr(folder.size()),
                                 std::regex(R"(orvane-\d{4}-\d\d-\d\d-\d{6}\.pcap)")))
        << files.offered[0];
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(session().recording());
    EXPECT_EQ(Item()->text().toStdString(), "S&top Recording");
    EXPECT_EQ(Item()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_TRUE(Marked());
    // The status line says what is being recorded, and for how long.
    EXPECT_NE(session().statusText().find("\u00b7 \u25cf REC window." + std::to_string(::getpid()) +
                                          " 00:00:0"),
              std::string::npos)
        << session().statusText();

    std::vector<uint8_t> sent = Send(200);
    ASSERT_TRUE(session().OpenPort(
        1,
        LinkSession::Failures::kReport));  // the port reopened: its reads follow in the same file
    const std::vector<uint8_t> more = Send(100);
    sent.insert(sent.end(), more.begin(), more.end());

    Item()->trigger();
    EXPECT_FALSE(session().recording());
    EXPECT_EQ(files.offered.size(), 1u);  // stopping asks nothing
    EXPECT_EQ(Item()->text().toStdString(), "Record S&tream...");
    EXPECT_FALSE(Marked());
    std::size_t records = 0;
    EXPECT_EQ(CapturedBytes(files.answer, &records), sent);
    EXPECT_GE(records, 2u);

    // File > Match Report... reports on the recording just made, beside it.
    const std::string recording = files.answer;
    files.answer = recording.substr(0, recording.size() - 5) + ".html";
    ASSERT_TRUE(dlg->action("matchReport")->isEnabled());
    dlg->action("matchReport")->trigger();
    EXPECT_EQ(files.offered.back(), "window." + std::to_string(::getpid()) + ".html");
    std::ifstream page(files.answer);
    std::string head;
    std::getline(page, head);
    EXPECT_EQ(head, "<!DOCTYPE html>");
    EXPECT_EQ(dlg->statusBar()->currentMessage().toStdString(),
              "Wrote the match report " + files.answer);
    std::remove(files.answer.c_str());

    files.answer.clear();  // Cancel: nothing starts
    Item()->trigger();
    EXPECT_FALSE(session().recording());
}

// Caps the size of files this process writes while it lives, standing in for a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        const rlimit limit{bytes, m_saved.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    bool set() const { return m_set; }

  private:
    rlimit m_saved{};
    bool m_set = false;
};

TEST_F(RecordingWindowTest, AFailedWriteEndsTheRecordingWithABoxAndTheDashboardGoesOn) {
    files.answer = dataHome + "/orvane-full-" + std::to_string(::getpid()) + ".pcap";
    ScriptedBoxes boxes;
    {
        const FileSizeLimit limit(100);  // the file header fits, a few frames do not
        ASSERT_TRUE(limit.set());
        Item()->trigger();
        ASSERT_TRUE(session().recording());
        Send(50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().empty(); }, kWaitMs));
    }
    EXPECT_EQ(boxes.Texts()[0],
              "Recording stopped: could not write " + files.answer + " -\n\nFile too large.");
    EXPECT_FALSE(session().recording());
    EXPECT_EQ(Item()->text().toStdString(), "Record S&tream...");
    EXPECT_FALSE(Marked());
    Send(50);
    EXPECT_EQ(boxes.Texts().size(), 1u);
    ::unlink(files.answer.c_str());
}

// File > Keep Every Session: marked while on, the open port's session kept from then on, and
// the choice kept for the next runs.
TEST_F(RecordingWindowTest, KeepEverySessionIsAMarkedChoiceThatLasts) {
    QAction* keep = dlg->action("keepSessions");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text().toStdString(), "&Keep Every Session");
    EXPECT_FALSE(keep->isChecked());
    keep->trigger();
    EXPECT_TRUE(keep->isChecked());
    EXPECT_TRUE(LoadRecordingPreferences().keepEverySession);
    ASSERT_TRUE(session().archive().running());
    const std::string path = session().archive().path();
    EXPECT_EQ(path.rfind(dataHome + "/orvane/recordings/COM1-", 0), 0u) << path;
    const std::vector<uint8_t> sent = Send(20);
    keep->trigger();
    EXPECT_FALSE(keep->isChecked());
    EXPECT_FALSE(session().archive().running());
    EXPECT_FALSE(LoadRecordingPreferences().keepEverySession);
    std::size_t records = 0;
    EXPECT_EQ(CapturedBytes(path, &records), sent);
}

// What cannot hold a recording is refused at once, and nothing starts.
TEST_F(RecordingWindowTest, APipeOrADeviceIsRefusedWithABox) {
    const std::string fifo = ::testing::TempDir() + "orvane-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScriptedBoxes boxes;
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        files.answer = target;
        Item()->trigger();  // must not wait for a reader of the FIFO
        EXPECT_FALSE(session().recording()) << target;
    }
    ::unlink(fifo.c_str());
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[1], "Cannot record to /dev/null -\n\nInvalid argument.");
}

}  // namespace
