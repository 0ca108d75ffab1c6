// The main window: the picture's layout at its starting size and enlarged, lamps on screen
// after packets from a reader thread, the display throttle and its menu marks, the menus'
// letters and keys, the label editor from the mouse and the keyboard, the title, and every
// way out.
#include <dirent.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "base/version.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/voltage_text.h"
#include "platform/qt/bitmaps.h"
#include "res/resource_ids.h"
#include "settings/preferences.h"
#include "tests/ui/ui_test_support.h"
#include "ui/alarms_window.h"
#include "ui/dashboard_picture.h"
#include "ui/dashboard_window.h"
#include "ui/help_window.h"
#include "ui/label_editor.h"
#include "ui/link_health_window.h"
#include "ui/profiles_dialog.h"
#include "ui/repaint_pacer.h"
#include "ui/robots_window.h"

namespace {

// Upper bound of each wait, not a delay: qWaitFor returns as soon as its condition holds, so only
// a failing test spends the ten seconds.
constexpr int kWaitMs = 10000;

// Answers every file dialog with Cancel and records what was asked.
class ScriptedFiles : public FileDialogRunner {
  public:
    bool Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(std::string(options.save ? "save " : "open ") + path);
        titles.push_back(options.title.toStdString());
        return false;
    }
    std::vector<std::string> requests;
    std::vector<std::string> titles;
};

// Linux lists each thread of the process as one entry of /proc/self/task. The result is 0 when the
// directory can't be opened.
int ThreadCount() {
    int count = 0;
    // Thread entries are plain numbers, so a leading dot marks just "." and "..", which must not
    // count.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

using Frame = TestFrame;

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dlg->SetFileDialogRunner(&files);
        // These tests feed packets straight into the link, unstamped, and draw them as live;
        // the stale look has tests of its own (link_test.cpp).
        session().SetStaleAfterNs(std::numeric_limits<int64_t>::max());
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
    }
    LinkSession& session() const { return dash->session; }
    DashLink& link() const { return dash->session.link(); }
    DashboardPicture& picture() const { return *dlg->picture(); }

    // Callers pass lambdas that hold their locals by reference, so this relies on the work being
    // over when RunAsReader returns.
    void OnReader(const std::function<void()>& work) { EXPECT_TRUE(RunAsReader(work)); }

    // Consecutive packets get consecutive sequence numbers; the counter is a uint8_t, so 255 is
    // followed by 0.
    std::vector<uint8_t> Packet(const Frame& f) { return TestPacket(f, m_sequence++); }
    // The packets are built before the reader starts, so m_sequence is touched by the test's
    // thread alone and the reader does nothing but deliver.
    void Feed(const std::vector<Frame>& frames) {
        std::vector<std::vector<uint8_t>> packets;
        for (const Frame& f : frames) packets.push_back(Packet(f));
        OnReader([&] {
            for (const auto& p : packets) link().RxProcessPacket(p.data(), kPacketSize);
        });
    }

    QPoint InWindow(QPoint picturePoint) const { return picture().mapTo(dlg, picturePoint); }
    // The read-outs take their texts in the next paced paint: at most a display frame later.
    bool Reads(int readout, const std::string& text) const {
        return QTest::qWaitFor([&] { return picture().readoutText(readout).toStdString() == text; },
                               kWaitMs);
    }

    // What is on screen: the window's backing store, not a fresh rendering.
    QImage OnScreen() const { return dlg->screen()->grabWindow(dlg->winId()).toImage(); }
    static QRgb LampColour(int nColor) {
        static const int ids[kLedColorCount] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED,
                                                IDB_LED_YELLOW};
        QImage lamp;
        LoadImageResource(ids[nColor], lamp);
        return lamp.pixel(7, 7) & 0xFFFFFF;
    }
    // True when every lamp's centre shows the colour of the LED's recorded state.
    bool LampsShowTheirStates(uint32_t expectedStates, std::string* why) const {
        const QImage shot = OnScreen();
        for (int n = 0; n < kLedCount; ++n) {
            const int state = (expectedStates >> n) & 1;
            if (link().LedState(n) != state) {
                *why = "state of LED " + std::to_string(n);
                return false;
            }
            const QPoint at = InWindow(picture().lampRect(n).center());
            if ((shot.pixel(at) & 0xFFFFFF) != LampColour(LedColors[n][state])) {
                *why = "colour of LED " + std::to_string(n);
                return false;
            }
        }
        return true;
    }
    void ExpectLamps(uint32_t states) {
        std::string why;
        EXPECT_TRUE(QTest::qWaitFor([&] { return LampsShowTheirStates(states, &why); }, kWaitMs))
            << why;
    }

    // True when read-out `readout`'s text area on screen holds pixels of `ink`.
    bool ShowsInk(int readout, QRgb ink) const {
        const QImage shot = OnScreen();
        const QRect area = picture().readoutRect(readout).adjusted(1, 1, -1, -1);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if ((shot.pixel(InWindow({x, y})) & 0xFFFFFF) == (ink & 0xFFFFFF)) return true;
            }
        }
        return false;
    }

    void DoubleClick(QPoint picturePoint) {
        QTest::mouseDClick(dlg->windowHandle(), Qt::LeftButton, {}, InWindow(picturePoint));
    }
    QAction* Item(const char* name) const { return dlg->action(name); }

    ScriptedBoxes boxes{BoxAnswer::kReject};
    ScriptedFiles files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

// Every element's place on the picture, in the units the picture was planned in (two pixels
// each; a lamp, nominally 8 x 8, is 15 pixels square): the element's rectangle at the
// starting size.
struct Place {
    int x, y, cx, cy;
    QRect Pixels(bool lamp = false) const {
        return QRect(2 * x, 2 * y, lamp ? 15 : 2 * cx, lamp ? 15 : 2 * cy);
    }
};
const Place kLampPlaces[kLedCount] = {
    {13, 117, 8, 8},  {13, 57, 8, 8},   {13, 47, 8, 8},   {13, 77, 8, 8},   {13, 67, 8, 8},
    {13, 87, 8, 8},   {13, 97, 8, 8},   {13, 107, 8, 8},  {97, 47, 8, 8},   {97, 57, 8, 8},
    {97, 67, 8, 8},   {97, 77, 8, 8},   {97, 97, 8, 8},   {97, 87, 8, 8},   {97, 117, 8, 8},
    {97, 107, 8, 8},  {181, 47, 8, 8},  {181, 57, 8, 8},  {181, 67, 8, 8},  {181, 77, 8, 8},
    {181, 91, 8, 8},  {181, 101, 8, 8}, {181, 111, 8, 8}, {181, 121, 8, 8}, {181, 137, 8, 8},
    {181, 147, 8, 8}, {181, 157, 8, 8}, {181, 167, 8, 8}, {181, 185, 8, 8}, {181, 195, 8, 8},
    {181, 205, 8, 8}, {181, 215, 8, 8},
};
const Place kLabelPlaces[kLabelCount] = {
    {23, 117, 61, 9},  {23, 57, 61, 9},   {23, 47, 61, 9},   {23, 77, 61, 9},   {23, 67, 61, 9},
    {23, 87, 61, 9},   {23, 97, 61, 9},   {23, 107, 61, 9},  {108, 47, 60, 9},  {108, 57, 60, 9},
    {108, 67, 60, 9},  {108, 77, 60, 9},  {108, 97, 60, 9},  {108, 87, 60, 9},  {108, 117, 60, 9},
    {108, 107, 60, 9}, {192, 47, 60, 9},  {192, 57, 60, 9},  {192, 67, 60, 9},  {192, 77, 60, 9},
    {192, 91, 60, 9},  {192, 101, 60, 9}, {192, 111, 60, 9}, {192, 121, 60, 9}, {192, 137, 60, 9},
    {192, 147, 60, 9}, {192, 157, 60, 9}, {192, 167, 60, 9}, {192, 185, 60, 9}, {192, 195, 60, 9},
    {192, 205, 60, 9}, {192, 215, 60, 9}, {30, 155, 54, 9},  {30, 165, 54, 9},  {30, 175, 54, 9},
    {30, 185, 54, 9},  {30, 195, 54, 9},  {30, 205, 54, 9},  {30, 215, 54, 9},  {115, 180, 53, 9},
    {115, 155, 53, 9}, {115, 215, 53, 9}, {115, 205, 53, 9}, {115, 190, 53, 9}, {115, 165, 53, 9},
};
const Place kReadoutPlaces[kReadoutCount] = {
    {13, 155, 17, 9}, {13, 165, 17, 9},   {13, 175, 17, 9},   {13, 185, 17, 9},
    {13, 195, 17, 9}, {13, 205, 17, 9},   {13, 215, 17, 9},   {97, 180, 18, 9},
    {97, 155, 18, 9}, {97, 215, 18, 9},   {97, 205, 18, 9},   {97, 190, 18, 9},
    {97, 165, 18, 9}, {198, 233, 32, 15}, {108, 233, 46, 15}, {30, 233, 32, 15},
};
const Place kInstructionPlace = {13, 13, 239, 8};

// Every element of `picture` lies at `scale` times its place.
void ExpectEveryElementAt(const DashboardPicture& picture, int scale) {
    const auto scaled = [&](QRect r) {
        return QRect(picture.pictureRect().topLeft() + r.topLeft() * scale, r.size() * scale);
    };
    for (int n = 0; n < kLedCount; ++n)
        EXPECT_EQ(picture.lampRect(n), scaled(kLampPlaces[n].Pixels(true))) << "lamp " << n;
    for (int k = 0; k < kLabelCount; ++k)
        EXPECT_EQ(picture.labelRect(k), scaled(kLabelPlaces[k].Pixels())) << "label " << k;
    for (int k = 0; k < kReadoutCount; ++k)
        EXPECT_EQ(picture.readoutRect(k), scaled(kReadoutPlaces[k].Pixels())) << "read-out " << k;
    EXPECT_EQ(picture.instructionRect(), scaled(kInstructionPlace.Pixels()));
}

TEST_F(WindowTest, AtItsStartingSizeEveryElementIsInItsPlaceAndTheLabelsFit) {
    EXPECT_EQ(picture().size(), QSize(528, 522));
    EXPECT_EQ(picture().pictureRect(), QRect(0, 0, 528, 522));
    EXPECT_EQ(picture().zoom(), 1);
    ExpectEveryElementAt(picture(), 1);
    const QFontMetrics metrics(DashboardPicture::BaseFont());
    for (int k = 0; k < kLabelCount; ++k) {
        EXPECT_EQ(session().labels().text(k), kDefaultLabels[k]);
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(kDefaultLabels[k])),
                  picture().labelRect(k).width())
            << kDefaultLabels[k];
    }
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(kVersionTitle) + QString::fromUtf8(" — COM1"));
    // The keyboard starts at the first analog read-out, its outline not yet shown.
    EXPECT_EQ(QApplication::focusWidget(), &picture());
    EXPECT_EQ(picture().focusedLabel(), -1);
    // The link's log holds link events only: the port opened at start.
    ASSERT_EQ(session().log().rowCount(), 1);
    EXPECT_EQ(session().log().EventText(0),
              "opened COM1 (" + std::string(ptsname(TestCom1().masterFd)) + ") at 19200 8N1");
    // Built-in defaults: one packet in nine, COM1 open.
    EXPECT_EQ(g_skipFrames.load(), 8);
    EXPECT_TRUE(Item("update5")->isChecked());
    EXPECT_EQ(session().openPort(), 1);
    EXPECT_TRUE(Item("comm1")->isChecked());
}

TEST_F(WindowTest, EnlargedThePictureKeepsItsProportionsAndEveryElementScalesWithIt) {
    const QSize start = dlg->size();
    dlg->resize(start + picture().size());  // twice the picture's width and height
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture().zoom() == 2; }, kWaitMs));
    EXPECT_EQ(picture().pictureRect().size(), QSize(1056, 1044));
    ExpectEveryElementAt(picture(), 2);
    // Wider than tall: centred on black.
    dlg->resize(start + QSize(600, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture().width() == 1128; }, kWaitMs));
    EXPECT_EQ(picture().zoom(), 1);
    EXPECT_EQ(picture().pictureRect(), QRect(300, 0, 528, 522));
    ExpectEveryElementAt(picture(), 1);
    dlg->resize(start);
    SetBytesPreference(preference::kWindowGeometry, {});
}

TEST_F(WindowTest, LampsOnScreenFollowPacketsFromAReaderThread) {
    EXPECT_EQ(LampColour(0), qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(LampColour(1), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(LampColour(2), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(LampColour(3), qRgb(255, 255, 0) & 0xFFFFFF);
    ExpectLamps(0);

    const Frame all{0xFF, 0xFF, 0xFF, 0xFF};
    Feed({all});
    ExpectLamps(TestFrameStates(all));

    const Frame some{0x55, 0x0F, 0xA5, 0x3C};
    Feed({some});
    ExpectLamps(TestFrameStates(some));

    // A burst whose changes outrun the repaints still settles on the last states.
    std::vector<Frame> burst;
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        burst.push_back({uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24), uint8_t(x >> 4)});
    }
    burst.push_back({0x81, 0x42, 0x24, 0x18});
    Feed(burst);
    ExpectLamps(TestFrameStates(burst.back()));
}

TEST_F(WindowTest, FieldsAndVoltageFollowTheDisplayThrottle) {
    Item("update40")->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    EXPECT_TRUE(Reads(0, "10"));
    char volts[kVoltageTextSize];
    FormatVoltage(120, volts);
    EXPECT_TRUE(Reads(kReadoutVoltage, volts));
    EXPECT_TRUE(Reads(kReadoutTeam, "42"));
    EXPECT_TRUE(Reads(kReadoutChannel, "7"));
    Feed({{0, 0, 0, 0, 11, 121}});
    EXPECT_TRUE(Reads(0, "11"));

    // One packet in nine: the first after the switch, then the tenth; LEDs follow all.
    Item("update5")->trigger();
    std::vector<Frame> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({0, 0, uint8_t(i), 0, uint8_t(20 + i), 130});
    Feed(nine);
    EXPECT_TRUE(Reads(0, "20"));
    EXPECT_EQ(link().LedState(16 + 3), 1);  // switch bits of the ninth packet (8)
    Feed({{0, 0, 0, 0, 29, 131}});
    EXPECT_TRUE(Reads(0, "29"));
    FormatVoltage(131, volts);
    EXPECT_TRUE(Reads(kReadoutVoltage, volts));
}

// Records the paints of the picture.
class PaintLog : public QObject {
  public:
    explicit PaintLog(QWidget* picture) : m_picture(picture) { picture->installEventFilter(this); }
    ~PaintLog() override { m_picture->removeEventFilter(this); }
    int paints = 0;
    QRegion painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        ++paints;
        painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

  private:
    QWidget* m_picture;
};

TEST_F(WindowTest, TheWindowPaintsOnlyWhatChanged) {
    Item("update40")->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    const QRect lamp = picture().lampRect(16);
    const QRect field = picture().readoutRect(0);
    // Settled once lamp and read-out show the first packet.
    ExpectLamps(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsInk(0, qRgb(255, 255, 255)); }, kWaitMs));
    const QImage before = OnScreen().copy(QRect(InWindow(field.topLeft()), field.size()));

    // Switch 1 and analog input 1 change, nothing else.
    PaintLog log(&picture());
    Feed({{0, 0, 0x01, 0, 11, 120}});
    const QRegion changed = QRegion(lamp) + field;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return log.painted.intersected(changed) == changed; }, kWaitMs));
    EXPECT_EQ(log.painted, changed);
    ExpectLamps(TestFrameStates({0, 0, 0x01, 0}));
    EXPECT_NE(OnScreen().copy(QRect(InWindow(field.topLeft()), field.size())), before);

    // A burst of passes, each changing every lamp and read-out, shares a few paced paints.
    std::vector<Frame> burst;
    for (int i = 0; i < 100; ++i) {
        const auto bits = static_cast<uint8_t>(i % 2 == 0 ? 0xFF : 0x00);
        burst.push_back({bits, bits, bits, bits, static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    }
    const int paintsBefore = log.paints;
    Feed(burst);
    ExpectLamps(TestFrameStates(burst.back()));
    EXPECT_LT(log.paints - paintsBefore, 25);
}

TEST_F(WindowTest, ReadOutBoxesShowTheirTextOnThePicturesBoxesWhoseEdgeIsTheirFrame) {
    Item("update40")->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    // The picture's boxes under channel, team and voltage (inclusive pixel rectangles).
    const QRect pictureBoxes[] = {QRect(QPoint(67, 466), QPoint(115, 492)),
                                  QRect(QPoint(223, 466), QPoint(303, 493)),
                                  QRect(QPoint(407, 466), QPoint(455, 493))};
    for (int k : {kReadoutChannel, kReadoutTeam, kReadoutVoltage})
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsInk(k, qRgb(0, 0, 0)); }, kWaitMs)) << k;
    const QImage shot = OnScreen();
    for (const QRect& box : pictureBoxes) {
        SCOPED_TRACE(testing::Message() << "box at " << box.left() << "," << box.top());
        const int midX = box.center().x(), midY = box.center().y();
        EXPECT_EQ(shot.pixel(InWindow({midX, box.top()})) & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(shot.pixel(InWindow({box.left(), midY})) & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(shot.pixel(InWindow({midX, box.bottom()})) & 0xFFFFFF, 0xC0C0C0u);
        EXPECT_EQ(shot.pixel(InWindow({box.right(), midY})) & 0xFFFFFF, 0xC0C0C0u);
        EXPECT_EQ(shot.pixel(InWindow({box.left() + 2, box.top() + 2})) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(WindowTest, DisplayMenuMarksFollowTheSetting) {
    struct Case {
        const char* item;  // the menu item chosen, or null for a stored value
        unsigned value;
        int setting;
        bool five, forty;
    };
    const Case cases[] = {
        {"update40", 0, 0, false, true}, {"update5", 0, 8, true, false},
        {"update5", 0, 8, true, false},  {nullptr, 40, 40, false, false},
        {nullptr, 41, 8, true, false},   {nullptr, 0xFFFFFFFFu, 8, true, false},
        {nullptr, 0, 0, false, true},    {nullptr, 8, 8, true, false},
        {nullptr, 3, 3, false, false},   {nullptr, 32784, 0, false, true},
    };
    for (const Case& c : cases) {
        if (c.item != nullptr) {
            Item(c.item)->trigger();
        } else {
            session().SetSkipFrames(c.value);
        }
        EXPECT_EQ(g_skipFrames.load(), c.setting) << c.value;
        EXPECT_EQ(Item("update5")->isChecked(), c.five) << c.value;
        EXPECT_EQ(Item("update40")->isChecked(), c.forty) << c.value;
    }
}

TEST_F(WindowTest, EveryMenuGivesEachItemALetterOfItsOwnAndTheStandardKeys) {
    const auto letters = [](QWidget* menu, const QList<QAction*>& items) {
        std::map<QChar, QString> used;
        for (QAction* item : items) {
            const QString text = item->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            if (item->isSeparator() || amp < 0 || amp + 1 >= text.size()) continue;
            const QChar letter = text[amp + 1].toLower();
            EXPECT_EQ(used.count(letter), 0u)
                << "'" << letter.toLatin1() << "' of " << text.toStdString() << " and "
                << used[letter].toStdString() << " in " << menu->objectName().toStdString();
            used[letter] = text;
        }
    };
    letters(dlg->menuBar(), dlg->menuBar()->actions());
    int menus = 0;
    for (QAction* top : dlg->menuBar()->actions()) {
        ASSERT_NE(top->menu(), nullptr);
        letters(top->menu(), top->menu()->actions());
        ++menus;
    }
    EXPECT_EQ(menus, 5);
    // The items of the original menus keep their texts (Alt+F S is Save Settings again); the
    // later ones take letters of their own.
    const struct {
        const char* item;
        const char* text;
    } texts[] = {
        {"saveSettings", "&Save Settings..."},
        {"shareStream", "S&hare Stream..."},
        {"profiles", "&Profiles..."},
        {"matchReport", "Match &Report..."},
        {"robots", "&Robots..."},
    };
    for (const auto& t : texts) EXPECT_EQ(Item(t.item)->text(), t.text) << t.item;
    const struct {
        const char* item;
        QKeySequence keys;
    } keys[] = {
        {"openRecording", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"saveSettings", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"help", QKeySequence(Qt::Key_F1)},
        {"fullScreen", QKeySequence(Qt::Key_F11)},
        {"recordStream", QKeySequence(Qt::CTRL | Qt::Key_R)},
    };
    for (const auto& k : keys) EXPECT_EQ(Item(k.item)->shortcut(), k.keys) << k.item;
}

TEST_F(WindowTest, DoubleClickOnALabelEditsItWithTheTextSelected) {
    const int validRx = 2;
    QString shownText, selected, caption;
    QPoint editorCentre;
    DialogScript script(dlg, [&](QDialog* dialog) {
        auto* editor = static_cast<LabelEditor*>(dialog);
        caption = editor->windowTitle();
        shownText = editor->field()->text();
        selected = editor->field()->selectedText();
        editorCentre = editor->frameGeometry().center();
        EXPECT_EQ(editor->field()->maxLength(), 128);
        QTest::keyClicks(editor->field(), "Radio OK");
        QTest::keyClick(editor->field(), Qt::Key_Return);
    });
    // Beyond the end of the text, still inside the label's box.
    const QRect label = picture().labelRect(validRx);
    DoubleClick(QPoint(label.right() - 2, label.center().y()));
    EXPECT_EQ(script.seen(), 1);
    EXPECT_EQ(caption, QString("Orvane Label Editor"));
    EXPECT_EQ(shownText, QString("Valid Rx"));
    EXPECT_EQ(selected, QString("Valid Rx"));
    EXPECT_LE((editorCentre - dlg->frameGeometry().center()).manhattanLength(), 60);
    EXPECT_EQ(session().labels().text(validRx), "Radio OK");
    EXPECT_TRUE(session().labels().modified());

    // Exit asks the save question; Cancel discards, so no file dialog opens.
    dlg->DoExit();
    ASSERT_EQ(CaptionedTexts(boxes).size(), 1u);
    EXPECT_EQ(CaptionedTexts(boxes)[0],
              "Orvane|Save modified labels before exiting? (Cancel discards changes)");
    EXPECT_TRUE(files.requests.empty());
}

TEST_F(WindowTest, TheKeyboardFocusesLabelsVisiblyAndF2OrReturnRenamesThem) {
    // Tab from the first analog read-out: its labels come after the robot's seven read-outs.
    for (int i = 0; i < 7; ++i) QTest::keyClick(&picture(), Qt::Key_Tab);
    ASSERT_EQ(picture().focusedLabel(), 32);
    const QPoint corner = InWindow(picture().labelRect(32).topLeft() - QPoint(1, 1));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (OnScreen().pixel(corner) & 0xFFFFFF) != 0; }, kWaitMs))
        << "the focused label's outline shows on the black";
    for (const int key : {int(Qt::Key_F2), int(Qt::Key_Return)}) {
        // Back from the editor, the window and its focus are the user's again.
        QApplication::setActiveWindow(dlg);
        picture().setFocus();
        DialogScript script(dlg, [&](QDialog* dialog) {
            auto* editor = static_cast<LabelEditor*>(dialog);
            EXPECT_EQ(editor->field()->selectedText(),
                      QString::fromStdString(session().labels().text(32)));
            QTest::keyClicks(editor->field(), key == Qt::Key_F2 ? "by F2" : "by Return");
            QTest::keyClick(editor->field(), Qt::Key_Return);
        });
        QTest::keyClick(&picture(), static_cast<Qt::Key>(key));
        EXPECT_EQ(script.seen(), 1) << key;
    }
    EXPECT_EQ(session().labels().text(32), "by Return");
    // On a read-out Return renames nothing and ends nothing.
    QTest::keyClick(&picture(), Qt::Key_Backtab);
    EXPECT_EQ(picture().focusedLabel(), -1);
    DialogScript none(dlg, [](QDialog* d) { d->reject(); });
    QTest::keyClick(&picture(), Qt::Key_Return);
    EXPECT_EQ(none.seen(), 0);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(WindowTest, EditorOkWithoutChangeSetsTheFlagAndCancelChangesNothing) {
    const int analog1 = 32;
    const QPoint at = picture().labelRect(analog1).center();
    {
        DialogScript cancel(dlg, [](QDialog* dialog) {
            auto* editor = static_cast<LabelEditor*>(dialog);
            QTest::keyClicks(editor->field(), "lost");
            QTest::keyClick(editor->field(), Qt::Key_Escape);
        });
        DoubleClick(at);
        EXPECT_EQ(cancel.seen(), 1);
    }
    EXPECT_EQ(session().labels().text(analog1), "Analog 1");
    EXPECT_FALSE(session().labels().modified());
    {
        DialogScript ok(dlg, [](QDialog* dialog) {
            QTest::keyClick(static_cast<LabelEditor*>(dialog)->field(), Qt::Key_Return);
        });
        DoubleClick(at);
        EXPECT_EQ(ok.seen(), 1);
    }
    EXPECT_EQ(session().labels().text(analog1), "Analog 1");
    EXPECT_TRUE(session().labels().modified());
    {
        DialogScript cleared(dlg, [](QDialog* dialog) {
            auto* editor = static_cast<LabelEditor*>(dialog);
            QTest::keyClick(editor->field(), Qt::Key_Delete);
            QTest::keyClick(editor->field(), Qt::Key_Return);
        });
        DoubleClick(at);
        EXPECT_EQ(cleared.seen(), 1);
    }
    EXPECT_EQ(session().labels().text(analog1), "");
}

TEST_F(WindowTest, DoubleClickOffTheLabelsOpensNothing) {
    struct Case {
        const char* what;
        QPoint point;
    };
    const Case cases[] = {
        {"lamp of LED 2", picture().lampRect(2).center()},
        {"numeric field", picture().readoutRect(0).center()},
        {"voltage box", picture().readoutRect(kReadoutVoltage).center()},
        {"instruction line", picture().instructionRect().center()},
        {"bare picture", QPoint(520, 515)},
    };
    for (const Case& c : cases) {
        DialogScript script(dlg, [](QDialog* d) { d->reject(); });
        DoubleClick(c.point);
        EXPECT_EQ(script.seen(), 0) << c.what;
    }
    EXPECT_FALSE(session().labels().modified());
}

TEST_F(WindowTest, SettingsDialogsStartWhereStartUpLooksAndRestoreDefaultsAsksFirst) {
    Item("loadSettings")->trigger();
    Item("saveSettings")->trigger();
    EXPECT_EQ(files.requests, (std::vector<std::string>{"open orvane.cfg", "save orvane.cfg"}));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(files.titles[1],
              std::string("Save Settings — ") + cwd + "/orvane.cfg is applied at start");

    // Nothing renamed: nothing to ask.
    Item("restoreDefaults")->trigger();
    EXPECT_TRUE(boxes.Shown().empty());
    // A renamed label: the question, and Cancel keeps it.
    session().labels().SetText(0, "renamed");
    Item("restoreDefaults")->trigger();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "Restore Defaults puts the built-in labels back: 1 renamed label(s) will be lost.");
    EXPECT_EQ(session().labels().text(0), "renamed");
    // Agreed, the built-in labels are back without counting as an edit.
    boxes.SetDefaultAnswer(BoxAnswer::kAccept);
    Item("restoreDefaults")->trigger();
    EXPECT_EQ(session().labels().text(0), kDefaultLabels[0]);
    EXPECT_FALSE(session().labels().modified());
}

TEST_F(WindowTest, RobotsAndProfilesOpenTheirWindowsOnceWithTheWindowsDialogs) {
    Item("robots")->trigger();
    RobotsWindow* robots = dlg->robotsWindow();
    ASSERT_NE(robots, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(robots));
    EXPECT_EQ(robots->windowTitle(), "Orvane Robots");
    // Nothing watched yet: the broker the Remote Stream dialog would offer.
    EXPECT_EQ(robots->brokerField()->text(), "mqtt://localhost");
    Item("robots")->trigger();
    EXPECT_EQ(dlg->robotsWindow(), robots);

    Item("profiles")->trigger();
    ProfilesDialog* profiles = dlg->profilesDialog();
    ASSERT_NE(profiles, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(profiles));
    EXPECT_EQ(profiles->windowTitle(), "Profiles");
    profiles->SetNameAsker([](const QString&, const QString&, QString& name) {
        name = "pit";
        return true;
    });
    profiles->OnNew();
    profiles->OnExport();
    EXPECT_EQ(files.requests, std::vector<std::string>{"save pit.cfg"});
    Item("profiles")->trigger();
    EXPECT_EQ(dlg->profilesDialog(), profiles) << "an open dialog is brought to the front";
}

// The share of `widget`'s pixels drawn in one of the palette's background colours.
double BackgroundShare(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    const QPalette& p = widget->palette();
    const QRgb backgrounds[] = {p.color(QPalette::Window).rgb(), p.color(QPalette::Base).rgb(),
                                p.color(QPalette::Button).rgb()};
    long long same = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xFF000000;
            same += std::find(std::begin(backgrounds), std::end(backgrounds), pixel) !=
                    std::end(backgrounds);
        }
    }
    return double(same) / std::max(1LL, (long long)shot.width() * shot.height());
}

TEST_F(WindowTest, DialogsAndSecondaryWindowsFollowTheDesktopsPalette) {
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(0x3a, 0x3a, 0x3a), QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    QApplication::setPalette(dark);
    std::vector<std::string> astray;
    const auto check = [&](QWidget* window, const std::string& what) {
        if (window == nullptr) {
            astray.push_back(what + ": not open");
        } else if (window->palette().color(QPalette::Window) != dark.color(QPalette::Window)) {
            astray.push_back(what + ": a palette of its own");
        } else if (const double share = BackgroundShare(window); share < 0.5) {
            astray.push_back(what + ": " + std::to_string(share) + " of it in the background");
        }
    };
    {
        DialogScript dialogs(dlg, [&](QDialog* dialog) {
            check(dialog, dialog->windowTitle().toStdString());
            dialog->reject();
        });
        dlg->OnAbout();
        dlg->OnProductInfo();
        dlg->EditLabel(0);
        for (const char* item : {"chooseDevice", "remoteStream", "shareStream"})
            Item(item)->trigger();
        EXPECT_EQ(dialogs.seen(), 6);
    }
    for (const char* item : {"linkHealth", "alarms", "help", "robots", "profiles"})
        Item(item)->trigger();
    check(dlg->linkHealth(), "Link Health");
    check(dlg->alarmsWindow(), "Alarms");
    check(dlg->helpWindow(), "Help");
    check(dlg->robotsWindow(), "Robots");
    check(dlg->profilesDialog(), "Profiles");
    QApplication::setPalette(before);
    EXPECT_TRUE(astray.empty()) << ::testing::PrintToString(astray);
}

TEST_F(WindowTest, PacketLogLinesOfAReaderLandInTheLinksLogInBatchesWithTheirTimes) {
    const int before = session().log().rowCount();
    link().set_verbosity(1);
    std::vector<uint8_t> damaged = Packet({});
    // One flipped bit in the low checksum byte is what the log then reports as the residual,
    // 00:01.
    damaged[kCrcLow] ^= 0x01;
    OnReader([&] {
        for (int i = 0; i < 3; ++i) link().RxProcessPacket(damaged.data(), kPacketSize);
    });
    // Six lines (the residual and the dump of each), drained together soon after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session().log().rowCount() == before + 6; }, kWaitMs));
    EXPECT_EQ(session().log().EventText(before), "bad CRC: 00:01");
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(session().log().EventText(before + 1).rfind("k24:", 0), 0u);
    // The time differs on each run, so only the length is compared: 12 characters of time, two
    // spaces and 14 of text make 28.
    EXPECT_EQ(session().log().LineText(before).size(),
              QString("12:34:56.789  bad CRC: 00:01").size());
    link().set_verbosity(2);
}

TEST_F(WindowTest, MinimisedPaintDrawsTheIconCentredAndNoLamp) {
    Feed({{0xFF, 0xFF, 0xFF, 0xFF}});
    dlg->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->isMinimized(); }, kWaitMs));
    const QImage shot = picture().grab().toImage();
    QPixmap iconPixmap;
    LoadBitmapResource(IDR_MAINFRAME, iconPixmap);
    const QImage icon = iconPixmap.toImage();
    const QPoint at((528 - 32 + 1) / 2, (522 - 32 + 1) / 2);
    int same = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            same += (shot.pixel(at + QPoint(x, y)) & 0xFFFFFF) == (icon.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(same, 32 * 32 * 9 / 10);
    EXPECT_EQ(shot.pixel(picture().lampRect(2).center()) & 0xFFFFFF, 0u);
    dlg->showNormal();
}

TEST_F(WindowTest, LabelWritesOfTheWindowAreNeverLostWhileAReaderWritesReadOuts) {
    // Every packet refreshes the read-outs, so the reader writes them as often as it can while
    // the window's thread renames a label over and over.
    session().SetSkipFrames(0);
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 256; ++i) packets.push_back(Packet({0, 0, 0, 0, uint8_t(i), uint8_t(i)}));
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (std::size_t i = 0; !stop.load(); ++i)
            link().RxProcessPacket(packets[i % packets.size()].data(), kPacketSize);
        done = true;
    });
    int lost = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = "label " + std::to_string(i);
        session().labels().SetText(0, text);
        lost += session().labels().text(0) != text;
        QCoreApplication::processEvents();  // paints the reader's read-outs meanwhile
    }
    stop = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
    reader.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(WindowTest, TheTitleNamesTheSourceAndTheTeam) {
    Feed({{0, 0, 0, 0, 1, 1}});
    // The team shows with the status, once a second at the latest.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return dlg->windowTitle() == QString::fromUtf8(kVersionTitle) + " — COM1 · team 42";
        },
        kWaitMs))
        << dlg->windowTitle().toStdString();
}

// Every way out of the program.
struct WayOut {
    const char* what;
    std::function<void(DashboardWindow&)> act;
};
const WayOut kWaysOut[] = {
    {"Escape", [](DashboardWindow& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    {"close box", [](DashboardWindow& d) { d.close(); }},
    {"File > Exit", [](DashboardWindow& d) { d.action("exit")->trigger(); }},
    {"Ctrl+Q", [](DashboardWindow& d) { QTest::keyClick(&d, Qt::Key_Q, Qt::ControlModifier); }},
};

TEST(WindowExit, EscapeCloseBoxFileExitAndCtrlQStopTheReaderAndClosePort) {
    for (const WayOut& c : kWaysOut) {
        ScriptedBoxes boxes(BoxAnswer::kReject);
        TestDashboard dash;
        DashboardWindow& dlg = dash.window;
        dlg.Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dash.session.openPort(), 1) << c.what;
        // Qt may start helper threads of its own while the window comes up; count once it is.
        const int threadsRunning = ThreadCount();
        c.act(dlg);
        EXPECT_FALSE(dlg.isVisible()) << c.what;
        EXPECT_TRUE(boxes.Shown().empty()) << c.what << ": nothing to ask";
        EXPECT_EQ(dash.session.openPort(), 0) << c.what;
        EXPECT_FALSE(dlg.action("comm1")->isChecked()) << c.what;
        // The reader has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() < threadsRunning; }, kWaitMs))
            << c.what;
    }
}

TEST(WindowExit, WhileRecordingEveryWayOutAsksFirstAndEnterKeepsItRunning) {
    const std::string path = TestCom1().configHome + "/exit-test.pcap";
    for (const WayOut& c : kWaysOut) {
        // Enter chooses the default answer: keep running.
        ScriptedBoxes boxes(BoxAnswer::kReject);
        TestDashboard dash;
        DashboardWindow& dlg = dash.window;
        dlg.Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        int error = 0;
        ASSERT_TRUE(dash.session.StartRecording(path, error)) << error;
        c.act(dlg);
        ASSERT_EQ(CaptionedTexts(boxes),
                  std::vector<std::string>{"Orvane|Stop recording 'exit-test.pcap' and quit?"})
            << c.what;
        EXPECT_TRUE(boxes.Shown()[0].rejectIsDefault);
        EXPECT_EQ(boxes.Shown()[0].rejectText, "&Keep Running");
        EXPECT_TRUE(dlg.isVisible()) << c.what;
        EXPECT_TRUE(dash.session.recording()) << c.what;
        // Agreed, the program ends and the recording with it.
        boxes.SetDefaultAnswer(BoxAnswer::kAccept);
        c.act(dlg);
        EXPECT_FALSE(dlg.isVisible()) << c.what;
        EXPECT_FALSE(dash.session.recording()) << c.what;
    }
}

}  // namespace

namespace {

TEST(RepaintPacer, AQuietChangeRunsAtOnceAndABurstSharesOneLaterRun) {
    int runs = 0;
    // The interval of ten seconds is far longer than this part of the test, so the shared run
    // stays pending and `runs` stays at 1.
    RepaintPacer pacer(10000, [&] { ++runs; });
    pacer.Request(0);
    EXPECT_EQ(runs, 1);
    // Within the interval every request waits for the same single run.
    for (int i = 0; i < 50; ++i) pacer.Request(i % 2 == 0 ? 0 : 4);
    EXPECT_EQ(runs, 1);

    // A one-millisecond interval lets the pending run really happen, which needs the event loop
    // that qWaitFor turns.
    int shortRuns = 0;
    RepaintPacer quick(1, [&] { ++shortRuns; });
    quick.Request(3);
    quick.Request(0);  // an earlier due time replaces the pending one
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortRuns == 1; }, kWaitMs));
    quick.Request(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortRuns == 2; }, kWaitMs));
}

int64_t s_pacerNowNs = 0;
// Stands in for the pacer's clock, so the test decides what time it is. The pacer's timer still
// runs in real time, hence the wait further down.
int64_t PacerNow() { return s_pacerNowNs; }

TEST(RepaintPacer, ARunHeldForTheIntervalCountsFromWhenItWasDue) {
    constexpr int64_t kMs = 1'000'000;
    int runs = 0;
    s_pacerNowNs = 0;
    RepaintPacer pacer(
        25, [&] { ++runs; }, &PacerNow);
    pacer.Request(0);
    EXPECT_EQ(runs, 1);
    // 24.9 ms after the first run, just inside the 25 ms interval, so the request is held and not
    // run in the call.
    s_pacerNowNs = 25 * kMs - 100'000;
    pacer.Request(0);
    EXPECT_EQ(runs, 1);  // held until 25 ms
    // Its timer comes round late, at 26 ms.
    s_pacerNowNs = 26 * kMs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, kWaitMs));
    // That run was due at 25 ms: the next one may run at 50 ms, 24 ms after it ran.
    s_pacerNowNs = 50 * kMs;
    pacer.Request(0);
    EXPECT_EQ(runs, 3);
    // One nanosecond before 50 + 25 = 75 ms, so the request is still held.
    s_pacerNowNs = 75 * kMs - 1;
    pacer.Request(0);
    EXPECT_EQ(runs, 3);
}

}  // namespace

namespace {

TEST(WindowExit, TheWindowAndThenTheSessionGoWhileFramesStream) {
    ScriptedBoxes boxes(BoxAnswer::kReject);
    auto dash = std::make_unique<TestDashboard>();
    dash->window.Start();
    ASSERT_EQ(dash->session.openPort(), 1);
    dash->session.SetSkipFrames(0);
    // Frames in flight while the window goes: the reader's field changes must find it whole.
    std::vector<uint8_t> stream;
    for (int k = 0; k < 100; ++k) {
        std::vector<uint8_t> p(kPacketSize, 0);
        p[0] = static_cast<uint8_t>(k);
        p[kSwitches1to8] = static_cast<uint8_t>(k);
        p[kSequence] = static_cast<uint8_t>(k);
        SealPacket(p.data());
        stream.insert(stream.end(), {0xFF, 0xFF});
        stream.insert(stream.end(), p.begin(), p.end());
    }
    ASSERT_TRUE(WriteToCom1(stream));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dash->session.link().Stat(kStatRxOk) > 0; }, kWaitMs));
    // Frames in flight while the window goes, then while the session goes.
    dash.reset();
    tcflush(TestCom1().masterFd, TCIOFLUSH);
}

}  // namespace
