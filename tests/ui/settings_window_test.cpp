// The product-information and About windows, and the dashboard's start-up, settings and exit
// paths through the real window: its control IDs, menu routing and the order of its modal
// windows. Each test has a current folder of its own; the preference store is the support's
// temporary one and holds 2 again after every test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
#include "settings/preferences.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_window.h"
#include "ui/label_editor.h"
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
    std::filesystem::remove(PreferencesPath().toStdString(), ignored);
    if (value) SetIntPreference(kPref, *value);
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
    bool Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(std::string(options.save ? "save " : "open ") + path);
        if (answer.empty()) return false;
        path = answer;
        return true;
    }
    std::string answer;
    std::vector<std::string> requests;
};

// Clicks the dialog's button that accepts it (OK, Dismiss).
void ClickAccept(QDialog* dialog) {
    for (auto* buttons : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
    }
}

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
        DialogScript script(dlg, atStartUp);
        dlg->Start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
        return script.seen();
    }
    void Make() {
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dlg->SetFileDialogRunner(&files);
    }
    void Close() {
        dlg = nullptr;
        dash.reset();
    }
    LinkSession& session() { return dash->session; }
    void Command(const char* item) { dlg->action(item)->trigger(); }
    bool Marked(const char* item) { return dlg->action(item)->isChecked(); }
    std::string Label(int k) { return session().labels().text(k); }
    std::string InDir(const char* name) const { return m_dir + "/" + name; }

    ScriptedBoxes boxes{BoxAnswer::kReject};
    // The window is handed this object's address, so it is declared before `dash` and outlives it.
    ScriptedFiles files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;

  private:
    std::string m_dir;
    std::filesystem::path m_oldCwd;
};

// The program's own path: the dashboard started, ended from its File menu.
TEST_F(SettingsWindowTest, FirstStartShowsTheNoteBeforeTheDashboardAndBeforeAnyPort) {
    SetWelcomePreference(std::nullopt);
    Make();
    std::vector<std::string> order;
    DialogScript script(nullptr, [&](QDialog* shown) {
        const std::string port = ", port " + std::to_string(session().openPort());
        order.push_back(shown->windowTitle().toStdString() + port +
                        (dlg->isVisible() ? ", dashboard visible" : "") +
                        (shown->parentWidget() == dlg ? "" : ", not the dashboard's"));
        ClickAccept(shown);
    });
    dlg->Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    order.push_back("dashboard, port " + std::to_string(session().openPort()));
    Command("exit");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(order, (std::vector<std::string>{std::string(kWelcomeTitle) + ", port 0",
                                               "dashboard, port 1"}));
    EXPECT_FALSE(IntPreference(kPref)) << "the welcome's preference is never written unasked";
    EXPECT_TRUE(CaptionedTexts(boxes).empty());
}

TEST_F(SettingsWindowTest, HelpMenuShowsTheNoteReadOnlyAndNeverWritesThePreference) {
    const QString note = QString::fromStdString(JoinBlurbText()).replace("\r\n", "\n");
    struct Case {
        std::optional<int> preference;
        bool shownAtStartUp;  // and so the check box unchecked
    };
    const Case cases[] = {
        {std::nullopt, true}, {1, true}, {-1, true}, {2, false}, {7, false},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.preference ? "preference " + std::to_string(*c.preference) : "no preference";
        SetWelcomePreference(c.preference);
        const bool stored = Exists(PreferencesPath().toStdString());
        const std::string before = ReadFile(PreferencesPath().toStdString());
        EXPECT_EQ(OpenDashboard(), c.shownAtStartUp ? 1 : 0) << what;

        struct View {
            QString title, text;
            bool parentIsDashboard = false, readOnly = false, focusOnDismiss = false;
            int blocks = 0, top = -1, left = -1;
            QString afterTyping;
            bool boxVisible = false, boxEnabled = false, boxChecked = false;
        } view;
        DialogScript look(dlg, [&](QDialog* shown) {
            auto* welcome = static_cast<WelcomeWindow*>(shown);
            QPlainTextEdit* edit = welcome->noteField();
            QCheckBox* box = welcome->dontShowBox();
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(box, nullptr);
            view.title = shown->windowTitle();
            view.parentIsDashboard = shown->parentWidget() == dlg;
            view.text = edit->toPlainText();
            view.blocks = edit->document()->blockCount();
            view.top = edit->verticalScrollBar()->value();
            view.left = edit->horizontalScrollBar()->value();
            auto* focused = qobject_cast<QPushButton*>(shown->focusWidget());
            view.focusOnDismiss = focused != nullptr && focused->text() == "Dismiss";
            view.readOnly = edit->isReadOnly();
            view.boxVisible = box->isVisible();
            view.boxEnabled = box->isEnabled();
            view.boxChecked = box->isChecked();
            QTest::keyClicks(edit, "typed");
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            view.afterTyping = edit->toPlainText();
            ClickAccept(shown);
        });
        Command("productInfo");
        ASSERT_EQ(look.seen(), 1) << what;
        EXPECT_EQ(view.title, QString(kWelcomeTitle)) << what;
        EXPECT_TRUE(view.parentIsDashboard) << what;
        EXPECT_EQ(view.text, note) << what;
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

        EXPECT_EQ(Exists(PreferencesPath().toStdString()), stored) << what;
        EXPECT_EQ(ReadFile(PreferencesPath().toStdString()), before) << what;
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
        {"Dismiss", [](QDialog* d) { ClickAccept(d); }, QDialog::Accepted},
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, QDialog::Accepted},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](QDialog* d) { d->close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        WelcomeWindow welcome(nullptr);
        DialogScript script(nullptr, c.end);
        EXPECT_EQ(welcome.exec(), c.result) << c.what;
        EXPECT_EQ(script.seen(), 1) << c.what;
    }
}

TEST_F(SettingsWindowTest, ClicksOfTheCheckBoxStoreThePreference) {
    SetWelcomePreference(std::nullopt);
    std::vector<int> stored;
    WelcomeWindow welcome(nullptr);
    DialogScript script(nullptr, [&](QDialog* shown) {
        QCheckBox* box = static_cast<WelcomeWindow*>(shown)->dontShowBox();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(box, Qt::LeftButton);
            if (const auto value = IntPreference(kPref)) stored.push_back(*value);
            EXPECT_EQ(WelcomeWindow::OpensAtStartup(), click == 1);
        }
        ClickAccept(shown);
    });
    welcome.exec();
    EXPECT_EQ(stored, (std::vector<int>{2, 1}));
}

// What the About window shows: its title, every text and every picture's size, in order.
std::string AboutContent(QDialog* shown) {
    std::string content = shown->windowTitle().toStdString() + "\n";
    for (QWidget* control : shown->findChildren<QWidget*>()) {
        std::ostringstream line;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            const QPixmap picture = label->pixmap();
            if (!picture.isNull()) line << "picture " << picture.width() << "x" << picture.height();
            line << label->text().toStdString();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            line << "button " << button->text().toStdString();
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            line << "group " << group->title().toStdString();
        } else {
            continue;
        }
        content += line.str() + "\n";
    }
    return content;
}

TEST_F(SettingsWindowTest, AboutOpensAnyNumberOfTimesWithTheSameContent) {
    OpenDashboard();
    struct Case {
        const char* what;
        std::function<void(QDialog*)> end;
    };
    const Case cases[] = {
        {"OK", [](QDialog* d) { ClickAccept(d); }},
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QDialog* d) { d->close(); }},
        {"OK again", [](QDialog* d) { ClickAccept(d); }},
    };
    std::vector<std::string> contents;
    for (const Case& c : cases) {
        DialogScript script(dlg, [&](QDialog* shown) {
            contents.push_back(AboutContent(shown));
            c.end(shown);
        });
        Command("about");
        EXPECT_EQ(script.seen(), 1) << c.what;
        EXPECT_TRUE(dlg->isVisible()) << c.what;
    }
    ASSERT_EQ(contents.size(), std::size(cases));
    for (const std::string& content : contents) EXPECT_EQ(content, contents[0]);

    const std::string& first = contents[0];
    for (const char* piece :
         {"About Orvane\n", "picture 32x32\n", "picture 404x40\n", "picture 335x58\n",
          "Orvane V1.0.010\n", "Build 010\n", "group Credits\n",
          "Comments and Suggestions Welcome.\n", "button OK\n",
          "for their suggestions and assistance during this project.\n"}) {
        EXPECT_NE(first.find(piece), std::string::npos) << piece << "\n" << first;
    }
}

TEST_F(SettingsWindowTest, StartUpAppliesOrvaneCfgOrTheDefaultsWithCom1) {
    FakePort com2(2);
    ASSERT_TRUE(com2.linked);
    struct Case {
        const char* what;
        const char* file;  // null: no orvane.cfg
        int port;
        const char* rateItem;
        const char* firstLabel;
        const char* lastLabel;
    };
    const Case cases[] = {
        {"no orvane.cfg", nullptr, 1, "update5", kDefaultLabels[0],
         kDefaultLabels[kLabelCount - 1]},
        {"orvane.cfg naming COM2",
         "[Display]\r\nSkipFrames=0\r\n[Comm]\r\nPort=2\r\n[VUV.labels]\r\n1201=Tether On\r\n"
         "1245=Wheel One\r\n",
         2, "update40", "Tether On", "Wheel One"},
        {"orvane.cfg with port 0", "[Comm]\r\nPort=0\r\n", 0, "update5", kDefaultLabels[0],
         kDefaultLabels[kLabelCount - 1]},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove("orvane.cfg", ignored);
        if (c.file != nullptr) WriteFile("orvane.cfg", c.file);
        EXPECT_EQ(OpenDashboard(), 0) << c.what;
        EXPECT_EQ(session().openPort(), c.port) << c.what;
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(Marked(("comm" + std::to_string(n)).c_str()), n == c.port)
                << c.what << " COM" << n;
        EXPECT_TRUE(Marked(c.rateItem)) << c.what;
        EXPECT_EQ(Label(0), c.firstLabel) << c.what;
        EXPECT_EQ(Label(1), kDefaultLabels[1]) << c.what;
        EXPECT_EQ(Label(kLabelCount - 1), c.lastLabel) << c.what;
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
    Command("comm2");
    Command("update40");
    session().labels().SetText(0, "First = one");
    session().labels().SetText(1, "  \"Second\" ");
    session().labels().SetText(kLabelCount - 1, "Last [45]");
    ASSERT_EQ(session().openPort(), 2);

    files.answer = InDir("saved.cfg");
    Command("saveSettings");
    EXPECT_NE(ReadFile(files.answer).find("[Comm]\r\nPort=2\r\n"), std::string::npos);

    boxes.SetDefaultAnswer(BoxAnswer::kAccept);  // the renamed labels may go
    Command("restoreDefaults");
    boxes.SetDefaultAnswer(BoxAnswer::kReject);
    Command("comm1");
    ASSERT_EQ(Label(0), kDefaultLabels[0]);
    ASSERT_TRUE(Marked("update5"));
    ASSERT_EQ(session().openPort(), 1);

    Command("loadSettings");
    EXPECT_EQ(files.requests, (std::vector<std::string>{"save orvane.cfg", "open orvane.cfg"}));
    EXPECT_EQ(Label(0), "First = one");
    EXPECT_EQ(Label(1), "  \"Second\" ");
    EXPECT_EQ(Label(2), kDefaultLabels[2]);
    EXPECT_EQ(Label(kLabelCount - 1), "Last [45]");
    EXPECT_EQ(session().openPort(), 2);
    EXPECT_TRUE(Marked("comm2"));
    EXPECT_FALSE(Marked("comm1"));
    EXPECT_TRUE(Marked("update40"));
    EXPECT_FALSE(Marked("update5"));
    EXPECT_EQ(CaptionedTexts(boxes).size(), 1u) << "Restore Defaults asked first";
}

TEST_F(SettingsWindowTest, LoadingWhatCannotBeReadShowsWhyAndChangesNothing) {
    OpenDashboard();
    Command("update40");
    session().labels().SetText(0, "Mine");
    const int port = session().openPort();
    files.answer = InDir("folder.cfg");
    std::filesystem::create_directory(files.answer);

    Command("loadSettings");
    const std::string box =
        "Orvane|Failed loading from \"" + files.answer + "\" -\n\nIs a directory.";
    EXPECT_EQ(CaptionedTexts(boxes), std::vector<std::string>{box});
    EXPECT_EQ(Label(0), "Mine");
    EXPECT_EQ(Label(1), kDefaultLabels[1]);
    EXPECT_TRUE(Marked("update40"));
    EXPECT_EQ(session().openPort(), port);
}

TEST_F(SettingsWindowTest, ExitAsksOnceAfterAnEditAndSavesOnlyOnOkAndAFile) {
    const int validRx = 2;
    struct Case {
        const char* what;
        bool edit;
        BoxAnswer answer;
        const char* file;  // what the save dialog answers; null: Cancel
        std::function<void(DashboardWindow&)> exit;
        bool saved;
    };
    const auto fileExit = [](DashboardWindow& d) { d.action("exit")->trigger(); };
    const Case cases[] = {
        {"nothing edited", false, BoxAnswer::kAccept, "exit.cfg", fileExit, false},
        {"Cancel", true, BoxAnswer::kReject, "exit.cfg",
         [](DashboardWindow& d) {
             QApplication::setActiveWindow(&d);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         false},
        {"OK, save dialog cancelled", true, BoxAnswer::kAccept, nullptr,
         [](DashboardWindow& d) { d.close(); }, false},
        {"OK and a file", true, BoxAnswer::kAccept, "exit.cfg", fileExit, true},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove(InDir("exit.cfg"), ignored);
        ScriptedBoxes answers(c.answer);
        files.requests.clear();
        files.answer = c.file != nullptr ? InDir(c.file) : "";
        OpenDashboard();
        if (c.edit) {
            DialogScript editor(dlg, [](QDialog* shown) {
                QTest::keyClicks(static_cast<LabelEditor*>(shown)->field(), "Edited");
                ClickAccept(shown);
            });
            const QPoint at =
                dlg->picture()->mapTo(dlg, dlg->picture()->labelRect(validRx).center());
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
        const bool dialogAsked = c.edit && c.answer == BoxAnswer::kAccept;
        EXPECT_EQ(files.requests.size(), dialogAsked ? 1u : 0u) << c.what;
        EXPECT_EQ(Exists(InDir("exit.cfg")), c.saved) << c.what;
        if (c.saved) {
            EXPECT_NE(ReadFile(InDir("exit.cfg")).find("1203=Edited\r\n"), std::string::npos);
        }
        Close();
    }
}

}  // namespace
