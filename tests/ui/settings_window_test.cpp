// The product-information and About windows, and the dashboard's start-up, settings and exit
// paths through the real window: its control IDs, menu routing and the order of its modal
// windows. Each test has a current folder of its own; the preference store is the support's
// temporary one and holds 2 again after every test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "link/default_labels.h"
#include "platform/prefs.h"
#include "platform/qt/menu_bar.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_window.h"
#include "ui/product_note.h"
#include "ui/welcome_window.h"

namespace {

// Runs the real dashboard against a temporary folder, pseudo-terminals as ports, and scripted
// answers to dialogs, message boxes and file choosers. A test first sets what the program reads at
// start-up (the stored preference, orvane.cfg, extra ports), then builds the dashboard through the
// fixture and drives it with menu actions, keys and clicks. A modal window blocks the call that
// opens it, so the DialogScript that will answer it has to exist before that call. Results are
// read from menu marks, label texts, recorded requests and files on disk.
constexpr const char* kPref = "DontShowWelcomeVersion";
constexpr const char* kWelcomeTitle = "Welcome to Orvane -- Product/Upgrade Information";
constexpr const char* kExitQuestion =
    "Orvane|Save modified labels before exiting? (Cancel discards changes)";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A missing file reads as an empty string, the same as an empty file, so where the difference
// matters the tests also ask Exists. Binary mode keeps the \r\n that the checks look for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before a dashboard starts and looks for it.
    std::ofstream(path, std::ios::binary) << text;
}

// The store then holds only `value`, or does not exist.
void SetWelcomePreference(std::optional<int> value) {
    std::error_code ignored;
    std::filesystem::remove(PrefsFilePath(), ignored);
    // A negative value goes in as its 32-bit pattern: -1 is stored as 4294967295, which the Help
    // menu test expects to count as below 2.
    if (value) PrefsSetDword(kPref, static_cast<uint32_t>(*value));
}

// A pseudo-terminal linked as COMn beside the support's COM1, for as long as it lives.
class FakePort {
  public:
    // A step that fails ends the constructor early with `linked` still false, so a test asserts it
    // before relying on the port. Whatever was opened by then is closed by the destructor.
    explicit FakePort(int n)
        : m_link(TestCom1().configHome + "/orvane/ports/COM" + std::to_string(n)) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave side can be opened only after it has been granted and unlocked.
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        const char* slave = ptsname(m_master);
        if (slave == nullptr) return;
        m_slave = open(slave, O_RDWR | O_NOCTTY);
        // symlink does not replace an existing name, so `linked` also stays false when COMn is
        // already taken.
        linked = m_slave >= 0 && symlink(slave, m_link.c_str()) == 0;
    }
    // The name goes first, so COMn no longer leads to the terminal when its descriptors close. A
    // descriptor of -1 was never opened.
    ~FakePort() {
        unlink(m_link.c_str());
        if (m_slave >= 0) close(m_slave);
        if (m_master >= 0) close(m_master);
    }
    // Two copies would close the same descriptors and remove the same link.
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    bool linked = false;

  private:
    std::string m_link;
    int m_master = -1;
    int m_slave = -1;
};

// Answers every file dialog with `answer` (empty: Cancel) and records what was asked.
class ScriptedFiles : public FileDialogRunner {
  public:
    int Run(const FileDialogOptions& options, std::string& path) override {
        // Recorded before `path` is overwritten, so a request shows the name the dialog was opened
        // with, such as "save orvane.cfg", and not the answer. A cancelled dialog leaves `path` as
        // it was.
        requests.push_back(std::string(options.save ? "save " : "open ") + path);
        if (answer.empty()) return IDCANCEL;
        path = answer;
        return IDOK;
    }
    std::string answer;
    std::vector<std::string> requests;
};

void ClickButton(QDialog* dialog, int id) {
    // The cast is unchecked: `dialog` has to be one of the program's own Dialog windows.
    QTest::mouseClick(static_cast<Dialog*>(dialog)->GetDlgItem(id), Qt::LeftButton);
}

// Owns the dashboard under test and the scripted answers around it. `dlg` points into `dash`, so
// Make sets the two together and Close clears them together; a test that builds a dashboard per
// case calls Close before the next one.
class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char base[] = "/tmp/orvane-settings-window-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_dir = base;
        m_oldCwd = std::filesystem::current_path();
        // orvane.cfg is looked up in the current folder, so a folder per test keeps one test's
        // file out of another's start-up.
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        // A test can stop at a failed assertion with the window still up. The exit comes before
        // the presenter is removed because it may ask about saving, and the answer Cancel discards
        // the edits.
        if (dlg != nullptr && dlg->isVisible()) dlg->DoExit();
        Close();
        SetBoxPresenter(nullptr);
        SetWelcomePreference(2);
        std::error_code ignored;
        // The process has to leave the folder before it is removed, or the next SetUp would find
        // no valid current path.
        std::filesystem::current_path(m_oldCwd, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Makes the dashboard and brings it on screen; `atStartUp` answers each window that opens
    // meanwhile. Returns how many did.
    int OpenDashboard(const std::function<void(QDialog*)>& atStartUp = [](QDialog* d) {
        d->reject();
    }) {
        Make();
        // The dashboard is the window to ignore; otherwise the default answer would reject the
        // dashboard itself. The script has to be in place before Create and stays through the
        // wait, so a window opened in either is answered and counted.
        DialogScript script(dlg, atStartUp);
        EXPECT_TRUE(dlg->Create());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
        return script.seen();
    }
    // Builds the session and window without showing anything, which lets the first-start test run
    // the dashboard with DoModal instead of Create.
    void Make() {
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dlg->SetFileDialogRunner(&files);
    }
    void Close() {
        // Cleared along with the window, since TearDown uses `dlg` to decide whether an exit is
        // still due.
        dlg = nullptr;
        dash.reset();
    }
    LinkSession& session() { return dash->session; }
    // trigger() runs the command's handler before it returns, so a command that opens a modal
    // window comes back only after that window has closed.
    void Command(unsigned id) { dlg->menuBar()->Action(id)->trigger(); }
    bool Marked(unsigned id) { return dlg->menuBar()->IsMarked(id); }
    // `k` counts from 0, while a settings file numbers the labels from 1201: Label(0) is key 1201,
    // Label(2) is key 1203 and the last one is key 1245.
    std::string Label(int k) { return dlg->GetDlgItemText(IDC_LABEL0 + k); }
    std::string InDir(const char* name) const { return m_dir + "/" + name; }

    ScriptedBoxes boxes{IDCANCEL};
    // The window is handed this object's address, so it is declared before `dash` and outlives it.
    ScriptedFiles files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;

  private:
    std::string m_dir;
    std::filesystem::path m_oldCwd;
};

// The program's own path: the dashboard run modally, ended from its File menu.
TEST_F(SettingsWindowTest, FirstStartShowsTheNoteBeforeTheDashboardAndBeforeAnyPort) {
    SetWelcomePreference(std::nullopt);
    Make();
    std::vector<std::string> order;
    // No window is ignored here, so the dashboard reaches the script too and the recorded order
    // covers both windows. DoModal can return only because the script ends them.
    DialogScript script(nullptr, [&](QDialog* shown) {
        // Read while the window is on screen: port 0 beside the note means that none has been
        // opened, port 1 beside the dashboard that COM1 is open by then.
        const std::string port = ", port " + std::to_string(session().openPort());
        if (shown == dlg) {
            order.push_back("dashboard" + port);
            Command(ID_FILE_EXIT);
            return;
        }
        // The extra words appear only when the note comes up over a visible dashboard or under
        // another parent, so either condition fails the comparison below with a readable reason.
        order.push_back(shown->windowTitle().toStdString() + port +
                        (dlg->isVisible() ? ", dashboard visible" : "") +
                        (shown->parentWidget() == dlg ? "" : ", not the dashboard's"));
        ClickButton(shown, IDOK);
    });
    EXPECT_EQ(dlg->DoModal(), IDOK);
    EXPECT_EQ(order, (std::vector<std::string>{std::string(kWelcomeTitle) + ", port 0",
                                               "dashboard, port 1"}));
    // Dismissing the note without touching its check box must not create the store.
    EXPECT_FALSE(Exists(PrefsFilePath()));
    EXPECT_TRUE(CaptionedTexts(boxes).empty());
}

TEST_F(SettingsWindowTest, HelpMenuShowsTheNoteReadOnlyAndNeverWritesThePreference) {
    // The edit control returns its text with \n alone, so the note's \r\n pairs are converted
    // before the comparison.
    const QString note = QString::fromStdString(JoinBlurbText()).replace("\r\n", "\n");
    struct Case {
        std::optional<int> preference;
        bool shownAtStartUp;  // and so the check box unchecked
    };
    // The note is suppressed from 2 upward. The -1 case needs the stored number to be read as
    // signed: as unsigned it would be 4294967295 and would hide the note.
    const Case cases[] = {
        {std::nullopt, true}, {1, true}, {-1, true}, {2, false}, {7, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.preference ? "preference " + std::to_string(*c.preference) : "no preference";
        SetWelcomePreference(c.preference);
        // Taken before the start-up, so the comparison at the end of the case covers the start-up
        // window and the Help menu window alike.
        const bool stored = Exists(PrefsFilePath());
        const std::string before = ReadFile(PrefsFilePath());
        EXPECT_EQ(OpenDashboard(), c.shownAtStartUp ? 1 : 0) << what;

        // The dialog's controls are examined while it runs, so the script copies their state here
        // and the checks follow once it has closed. The scroll positions start at -1, so a 0 can
        // only have come from the script.
        struct View {
            QString title, text;
            bool parentIsDashboard = false, readOnly = false, focusOnDismiss = false;
            int blocks = 0, top = -1, left = -1;
            QString afterTyping;
            bool boxVisible = false, boxEnabled = false, boxChecked = false;
        } view;
        DialogScript look(dlg, [&](QDialog* shown) {
            auto* welcome = static_cast<Dialog*>(shown);
            auto* edit = qobject_cast<QPlainTextEdit*>(welcome->GetDlgItem(IDC_INFO_EDIT));
            auto* box = qobject_cast<QCheckBox*>(welcome->GetDlgItem(IDC_DONTSHOW_CHECK));
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(box, nullptr);
            view.title = shown->windowTitle();
            view.parentIsDashboard = shown->parentWidget() == dlg;
            view.text = edit->toPlainText();
            view.blocks = edit->document()->blockCount();
            view.top = edit->verticalScrollBar()->value();
            view.left = edit->horizontalScrollBar()->value();
            view.focusOnDismiss = shown->focusWidget() == welcome->GetDlgItem(IDOK);
            view.readOnly = edit->isReadOnly();
            view.boxVisible = box->isVisible();
            view.boxEnabled = box->isEnabled();
            view.boxChecked = box->isChecked();
            // Typing, Delete and paste are three ways to change the text; after them it must still
            // equal the note.
            QTest::keyClicks(edit, "typed");
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            view.afterTyping = edit->toPlainText();
            ClickButton(shown, IDOK);
        });
        Command(ID_HELP_PRODUCTINFO);
        ASSERT_EQ(look.seen(), 1) << what;
        EXPECT_EQ(view.title, QString(kWelcomeTitle)) << what;
        EXPECT_TRUE(view.parentIsDashboard) << what;
        EXPECT_EQ(view.text, note) << what;
        // Each line is a block of its own: a text with 3 line breaks has 4 blocks.
        EXPECT_EQ(view.blocks, note.count('\n') + 1) << what;
        EXPECT_EQ(view.top, 0) << what;
        EXPECT_EQ(view.left, 0) << what;
        EXPECT_TRUE(view.focusOnDismiss) << what;
        EXPECT_TRUE(view.readOnly) << what;
        EXPECT_EQ(view.afterTyping, note) << what;
        EXPECT_TRUE(view.boxVisible) << what;
        EXPECT_TRUE(view.boxEnabled) << what;
        EXPECT_EQ(view.boxChecked, !c.shownAtStartUp) << what;
        EXPECT_TRUE(dlg->isVisible()) << what;

        EXPECT_EQ(Exists(PrefsFilePath()), stored) << what;
        EXPECT_EQ(ReadFile(PrefsFilePath()), before) << what;
        dlg->DoExit();
        Close();
    }
}

TEST_F(SettingsWindowTest, WelcomeEndsWithDismissAndEnterAsOkEscapeAndCloseBoxAsCancel) {
    struct Case {
        const char* what;
        std::function<void(QDialog*)> end;
        int result;
    };
    const Case cases[] = {
        {"Dismiss", [](QDialog* d) { ClickButton(d, IDOK); }, IDOK},
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, IDOK},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QDialog* d) { d->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A new window without a parent for each case, so no dashboard is involved and DoModal's
        // result shows how that ending was mapped.
        WelcomeWindow welcome(nullptr);
        DialogScript script(nullptr, c.end);
        EXPECT_EQ(welcome.DoModal(), c.result) << c.what;
        EXPECT_EQ(script.seen(), 1) << c.what;
    }
}

TEST_F(SettingsWindowTest, ClicksOfTheCheckBoxStoreThePreference) {
    SetWelcomePreference(std::nullopt);
    std::vector<uint32_t> stored;
    WelcomeWindow welcome(nullptr);
    DialogScript script(nullptr, [&](QDialog* shown) {
        auto* box = static_cast<Dialog*>(shown)->GetDlgItem(IDC_DONTSHOW_CHECK);
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(box, Qt::LeftButton);
            uint32_t value = 0;
            // Read back while the window is still open, so the click itself has to store the
            // value, not the dismissal. The first click checks the box and gives 2, the second
            // unchecks it and gives 1. A missing value adds nothing, and the shorter list fails
            // the comparison.
            if (PrefsGetDword(kPref, &value)) stored.push_back(value);
        }
        ClickButton(shown, IDOK);
    });
    welcome.DoModal();
    EXPECT_EQ(stored, (std::vector<uint32_t>{2, 1}));
}

// Every control of the About window as text: kind, place, text and picture size.
std::string AboutContent(QDialog* shown) {
    std::string content = shown->windowTitle().toStdString() + "\n";
    // Direct children only, which leaves out widgets that a control holds inside itself.
    const auto controls = static_cast<Dialog*>(shown)->client()->findChildren<QWidget*>(
        QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        const QRect r = control->geometry();
        std::ostringstream line;
        line << control->metaObject()->className() << " " << r.x() << "," << r.y() << " "
             << r.width() << "x" << r.height();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A picture's size goes between the label's place and its text, as in "QLabel 14,14
            // 32x32 picture 32x32"; without a picture the text follows the place directly.
            const QPixmap picture = label->pixmap();
            if (!picture.isNull())
                line << " picture " << picture.width() << "x" << picture.height();
            line << " " << label->text().toStdString();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            line << " " << button->text().toStdString();
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            line << " " << group->title().toStdString();
        }
        // The closing line break lets a searched piece that ends in \n match only where a
        // control's text ends.
        content += line.str() + "\n";
    }
    return content;
}

// The label's picture as painted: centred in the label's box, an odd spare pixel on either
// side.
bool PaintedCentred(QLabel* label) {
    // Both images are brought to one pixel format first, since a difference in format alone could
    // make them compare unequal.
    const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // A 404x40 picture in a 474x50 label leaves 70x10, so it must sit at 35,5. A 335x58 picture in
    // a 474x72 label leaves 139x14, so x may be 69 or 70 and y is 7.
    const QSize spare = shown.size() - picture.size();
    for (int x : {spare.width() / 2, (spare.width() + 1) / 2}) {
        for (int y : {spare.height() / 2, (spare.height() + 1) / 2}) {
            if (shown.copy(QRect(QPoint(x, y), picture.size())) == picture) return true;
        }
    }
    return false;
}

TEST_F(SettingsWindowTest, AboutOpensAnyNumberOfTimesWithTheSameContent) {
    OpenDashboard();
    struct Case {
        const char* what;
        std::function<void(QDialog*)> end;
    };
    const Case cases[] = {
        {"OK", [](QDialog* d) { ClickButton(d, IDOK); }},
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QDialog* d) { d->close(); }},
        {"OK again", [](QDialog* d) { ClickButton(d, IDOK); }},
    };
    std::vector<std::string> contents;
    int centred = 0;
    for (const Case& c : cases) {
        DialogScript script(dlg, [&](QDialog* shown) {
            contents.push_back(AboutContent(shown));
            for (QLabel* label : shown->findChildren<QLabel*>()) {
                // The two large pictures are picked out by size, and the 32x32 one is not counted.
                // A picture off centre adds 0, so two pictures in each of five openings must total
                // 10.
                const QSize size = label->pixmap().size();
                if (size == QSize(404, 40) || size == QSize(335, 58))
                    centred += PaintedCentred(label);
            }
            c.end(shown);
        });
        Command(ID_HELP_ABOUT);
        EXPECT_EQ(script.seen(), 1) << c.what;
        EXPECT_TRUE(dlg->isVisible()) << c.what;
    }
    // Stops here if a window did not open, since the lines below read contents[0].
    ASSERT_EQ(contents.size(), std::size(cases));
    for (const std::string& content : contents) EXPECT_EQ(content, contents[0]);
    EXPECT_EQ(centred, 2 * static_cast<int>(std::size(cases)));

    const std::string& first = contents[0];
    for (const char* piece :
         {"About Orvane\n", "QLabel 14,14 32x32 picture 32x32",
          "QLabel 22,232 474x50 picture 404x40", "QLabel 22,316 474x72 picture 335x58",
          " Orvane V1.0\n", " Build 010\n", "QGroupBox 14,132 490x310 Credits\n",
          " Comments and Suggestions Welcome.\n", "QPushButton 438,14 64x28 OK\n",
          " for their suggestions and assistance during this project.\n"}) {
        EXPECT_NE(first.find(piece), std::string::npos) << piece << "\n" << first;
    }
}

TEST_F(SettingsWindowTest, StartUpAppliesOrvaneCfgOrTheDefaultsWithCom1) {
    // The port has to exist before a dashboard that is told to open it. As a local of the test it
    // outlives the dashboards closed in the loop.
    FakePort com2(2);
    ASSERT_TRUE(com2.linked);
    struct Case {
        const char* what;
        const char* file;  // null: no orvane.cfg
        int port;
        unsigned rateItem;
        const char* firstLabel;
        const char* lastLabel;
    };
    // SkipFrames=0 goes with the UPDATE40 item, while a file without that key, or no file, gives
    // UPDATE5. The second file names only the first and last labels, so the label between them
    // that is checked must keep its default. Port 0 leaves no port open.
    const Case cases[] = {
        {"no orvane.cfg", nullptr, 1, ID_DISPLAY_UPDATE5, kDefaultLabels[0],
         kDefaultLabels[kLabelCount - 1]},
        {"orvane.cfg naming COM2",
         "[Display]\r\nSkipFrames=0\r\n[Comm]\r\nPort=2\r\n[VUV.labels]\r\n1201=Tether On\r\n"
         "1245=Wheel One\r\n",
         2, ID_DISPLAY_UPDATE40, "Tether On", "Wheel One"},
        {"orvane.cfg with port 0", "[Comm]\r\nPort=0\r\n", 0, ID_DISPLAY_UPDATE5, kDefaultLabels[0],
         kDefaultLabels[kLabelCount - 1]},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove("orvane.cfg", ignored);
        if (c.file != nullptr) WriteFile("orvane.cfg", c.file);
        EXPECT_EQ(OpenDashboard(), 0) << c.what;
        EXPECT_EQ(session().openPort(), c.port) << c.what;
        // The COM items have consecutive IDs, so COMn is COMM1 + n - 1. Only the open port's item
        // may be marked; with port 0 none of the four is.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(Marked(ID_COMMPORT_COMM1 + n - 1), n == c.port) << c.what << " COM" << n;
        EXPECT_TRUE(Marked(c.rateItem)) << c.what;
        EXPECT_EQ(Label(0), c.firstLabel) << c.what;
        EXPECT_EQ(Label(1), kDefaultLabels[1]) << c.what;
        EXPECT_EQ(Label(kLabelCount - 1), c.lastLabel) << c.what;
        // Labels read from a file do not count as an edit; if they did, the exit below would have
        // something to ask about.
        EXPECT_FALSE(session().labels().modified()) << c.what;
        dlg->DoExit();
        Close();
    }
    EXPECT_TRUE(CaptionedTexts(boxes).empty());
}

TEST_F(SettingsWindowTest, SavedSettingsLoadBackThroughTheFileMenu) {
    FakePort com2(2);
    ASSERT_TRUE(com2.linked);
    OpenDashboard();
    Command(ID_COMMPORT_COMM1 + 1);
    Command(ID_DISPLAY_UPDATE40);
    // These texts hold characters the settings file itself uses, such as = and [ ], besides quotes
    // and outer spaces, so a reader that trimmed or split them would change them.
    session().labels().SetText(0, "First = one");
    session().labels().SetText(1, "  \"Second\" ");
    session().labels().SetText(kLabelCount - 1, "Last [45]");
    ASSERT_EQ(session().openPort(), 2);

    files.answer = InDir("saved.cfg");
    Command(ID_FILE_SAVESETTINGS);
    EXPECT_NE(ReadFile(files.answer).find("[Comm]\r\nPort=2\r\n"), std::string::npos);

    // Moves labels, rate and port away from the saved values. The assertions confirm it, since
    // otherwise a load that did nothing could still pass.
    Command(ID_FILE_RESTOREDEFAULTS);
    Command(ID_COMMPORT_COMM1);
    ASSERT_EQ(Label(0), kDefaultLabels[0]);
    ASSERT_TRUE(Marked(ID_DISPLAY_UPDATE5));
    ASSERT_EQ(session().openPort(), 1);

    Command(ID_FILE_LOADSETTINGS);
    // Both dialogs start from orvane.cfg: the name chosen for the save does not become the next
    // proposal.
    EXPECT_EQ(files.requests, (std::vector<std::string>{"save orvane.cfg", "open orvane.cfg"}));
    EXPECT_EQ(Label(0), "First = one");
    EXPECT_EQ(Label(1), "  \"Second\" ");
    EXPECT_EQ(Label(2), kDefaultLabels[2]);
    EXPECT_EQ(Label(kLabelCount - 1), "Last [45]");
    EXPECT_EQ(session().openPort(), 2);
    EXPECT_TRUE(Marked(ID_COMMPORT_COMM1 + 1));
    EXPECT_FALSE(Marked(ID_COMMPORT_COMM1));
    EXPECT_TRUE(Marked(ID_DISPLAY_UPDATE40));
    EXPECT_FALSE(Marked(ID_DISPLAY_UPDATE5));
    EXPECT_TRUE(CaptionedTexts(boxes).empty());
}

TEST_F(SettingsWindowTest, LoadingWhatCannotBeReadShowsWhyAndChangesNothing) {
    OpenDashboard();
    Command(ID_DISPLAY_UPDATE40);
    // The label and the rate now differ from the defaults, so a failed load that reset them would
    // show.
    session().labels().SetText(0, "Mine");
    const int port = session().openPort();
    files.answer = InDir("folder.cfg");
    // A folder exists under the chosen name but cannot be read as a file, which puts the system's
    // "Is a directory" text into the box.
    std::filesystem::create_directory(files.answer);

    Command(ID_FILE_LOADSETTINGS);
    const std::string box =
        "Orvane|Failed loading from \"" + files.answer + "\" -\n\nIs a directory.";
    EXPECT_EQ(CaptionedTexts(boxes), std::vector<std::string>{box});
    EXPECT_EQ(Label(0), "Mine");
    EXPECT_EQ(Label(1), kDefaultLabels[1]);
    EXPECT_TRUE(Marked(ID_DISPLAY_UPDATE40));
    EXPECT_EQ(session().openPort(), port);
}

TEST_F(SettingsWindowTest, ExitAsksOnceAfterAnEditAndSavesOnlyOnOkAndAFile) {
    const int validRx = IDC_LABEL0 + 2;
    struct Case {
        const char* what;
        bool edit;
        int answer;
        const char* file;  // what the save dialog answers; null: Cancel
        std::function<void(DashboardWindow&)> exit;
        bool saved;
    };
    const auto fileExit = [](DashboardWindow& d) { d.menuBar()->Action(ID_FILE_EXIT)->trigger(); };
    // The cases follow the exit's decisions: without an edit it ends at once, Cancel discards, OK
    // with a cancelled file dialog writes nothing, and OK with a name saves. They also start the
    // exit in different ways: File menu, Escape and close box.
    const Case cases[] = {
        {"nothing edited", false, IDOK, "exit.cfg", fileExit, false},
        {"Cancel", true, IDCANCEL, "exit.cfg",
         [](DashboardWindow& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"OK, save dialog cancelled", true, IDOK, nullptr, [](DashboardWindow& d) { d.close(); },
         false},
        {"OK and a file", true, IDOK, "exit.cfg", fileExit, true},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove(InDir("exit.cfg"), ignored);
        // Holds this case's answer to the exit question and records only this case's boxes. The
        // file requests live in the fixture, so they are cleared by hand.
        ScriptedBoxes answers(c.answer);
        files.requests.clear();
        files.answer = c.file != nullptr ? InDir(c.file) : "";
        OpenDashboard();
        if (c.edit) {
            DialogScript editor(dlg, [](QDialog* shown) {
                QTest::keyClicks(static_cast<Dialog*>(shown)->GetDlgItem(1001), "Edited");
                ClickButton(shown, IDOK);
            });
            // ControlRect is in the client area's coordinates but the double click goes to the
            // native window, so the point is mapped first. Qt then finds the target from the
            // point, as with a real mouse.
            const QPoint at = dlg->client()->mapTo(dlg, dlg->ControlRect(validRx).center());
            QTest::mouseDClick(dlg->windowHandle(), Qt::LeftButton, {}, at);
            ASSERT_EQ(editor.seen(), 1) << c.what;
            ASSERT_EQ(Label(2), "Edited") << c.what;
        }
        c.exit(*dlg);
        EXPECT_FALSE(dlg->isVisible()) << c.what;
        EXPECT_EQ(CaptionedTexts(answers),
                  c.edit ? std::vector<std::string>{kExitQuestion} : std::vector<std::string>{})
            << c.what;
        // A save dialog is asked only after OK.
        const bool dialogAsked = c.edit && c.answer == IDOK;
        EXPECT_EQ(files.requests.size(), dialogAsked ? 1u : 0u) << c.what;
        EXPECT_EQ(Exists(InDir("exit.cfg")), c.saved) << c.what;
        if (c.saved) {
            // The edited label has index 2, and 1201 + 2 gives the key 1203.
            EXPECT_NE(ReadFile(InDir("exit.cfg")).find("1203=Edited\r\n"), std::string::npos);
        }
        // The window is already hidden by the exit; this destroys it while `answers` still exists.
        Close();
    }
}

}  // namespace
