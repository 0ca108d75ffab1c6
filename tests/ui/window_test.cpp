// The dashboard window: layout, lamps on screen after packets from a reader thread, the
// display throttle and its menu marks, the label editor, the link's log, and every way out.
#include <dirent.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "base/version.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/voltage_text.h"
#include "platform/qt/bitmaps.h"
#include "platform/qt/menu_bar.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_window.h"
#include "ui/repaint_pacer.h"

namespace {

constexpr int kWaitMs = 10000;

// Answers every file dialog with Cancel and records what was asked.
class ScriptedFiles : public FileDialogRunner {
  public:
    int Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(std::string(options.save ? "save " : "open ") + path);
        return IDCANCEL;
    }
    std::vector<std::string> requests;
};

int ThreadCount() {
    int count = 0;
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
        ASSERT_TRUE(dlg->Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
    }
    LinkSession& session() const { return dash->session; }
    DashLink& link() const { return dash->session.link(); }

    void OnReader(const std::function<void()>& work) { EXPECT_TRUE(RunAsReader(work)); }

    std::vector<uint8_t> Packet(const Frame& f) { return TestPacket(f, m_sequence++); }
    void Feed(const std::vector<Frame>& frames) {
        std::vector<std::vector<uint8_t>> packets;
        for (const Frame& f : frames) packets.push_back(Packet(f));
        OnReader([&] {
            for (const auto& p : packets) link().RxProcessPacket(p.data(), kPacketSize);
        });
    }

    QPoint InWindow(QPoint clientPoint) const { return dlg->client()->mapTo(dlg, clientPoint); }
    QPoint CentreOf(int id) const { return dlg->ControlRect(id).center(); }
    std::string Text(int id) const { return static_cast<Dialog&>(*dlg).GetDlgItemText(id); }
    // The read-outs take their texts in the next paced paint: at most a display frame later.
    bool Reads(int id, const std::string& text) const {
        return QTest::qWaitFor([&] { return Text(id) == text; }, kWaitMs);
    }
    TemplateMenuBar& menu() const { return *dlg->menuBar(); }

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
            const QPoint at = InWindow(dlg->ControlRect(IDC_LED0 + n).topLeft() + QPoint(7, 7));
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
    static uint32_t States(const Frame& f) { return TestFrameStates(f); }

    // True when read-out `id`'s text area on screen holds pixels of `ink`.
    bool ShowsInk(int id, QRgb ink) const {
        const QImage shot = OnScreen();
        const QRect area = dlg->ControlRect(id).adjusted(1, 1, -1, -1);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if ((shot.pixel(InWindow({x, y})) & 0xFFFFFF) == (ink & 0xFFFFFF)) return true;
            }
        }
        return false;
    }

    void DoubleClick(QPoint clientPoint) {
        QTest::mouseDClick(dlg->windowHandle(), Qt::LeftButton, {}, InWindow(clientPoint));
    }

    ScriptedBoxes boxes{IDCANCEL};
    ScriptedFiles files;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(WindowTest, ControlsSitAtTheirTemplatePlacesAndLabelsFit) {
    const DialogTemplate& t = *dlg->dialogTemplate();
    EXPECT_EQ(dlg->client()->size(), QSize(528, 522));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_EQ(dlg->windowTitle(), QString("Orvane V1.0.010"));
    EXPECT_EQ(dlg->windowTitle(), QString(kVersionTitle));
    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (c.id == IDC_STATIC) continue;
        QRect expected = Dialog::DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
        if (c.id >= IDC_LED0 && c.id < IDC_LED0 + kLedCount) expected.setSize(QSize(15, 15));
        EXPECT_EQ(dlg->ControlRect(c.id), expected) << c.id;
        QWidget* w = dlg->GetDlgItem(c.id);
        EXPECT_EQ(w->isHidden(), !(c.style & WS_VISIBLE)) << c.id;
        EXPECT_EQ(w->isEnabled(), !(c.style & WS_DISABLED)) << c.id;
    }
    for (int k = 0; k < kLabelCount; ++k) {
        auto* label = qobject_cast<QLabel*>(dlg->GetDlgItem(IDC_LABEL0 + k));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), kDefaultLabels[k]);
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << kDefaultLabels[k];
    }
    EXPECT_EQ(dlg->focusWidget(), dlg->GetDlgItem(1133));
    // The link's log holds link events only: the port opened at start.
    ASSERT_EQ(session().log().rowCount(), 1);
    EXPECT_EQ(session().log().EventText(0),
              "opened COM1 (" + std::string(ptsname(TestCom1().masterFd)) + ") at 19200 8N1");
    // Built-in defaults: one packet in nine, COM1 open.
    EXPECT_EQ(session().displayRate().skipFrames(), 8);
    EXPECT_TRUE(menu().IsMarked(ID_DISPLAY_UPDATE5));
    EXPECT_EQ(session().openPort(), 1);
    EXPECT_TRUE(menu().IsMarked(ID_COMMPORT_COMM1));
}

TEST_F(WindowTest, LampsOnScreenFollowPacketsFromAReaderThread) {
    EXPECT_EQ(LampColour(0), qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(LampColour(1), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(LampColour(2), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(LampColour(3), qRgb(255, 255, 0) & 0xFFFFFF);
    ExpectLamps(0);

    const Frame all{0xFF, 0xFF, 0xFF, 0xFF};
    Feed({all});
    ExpectLamps(States(all));

    const Frame some{0x55, 0x0F, 0xA5, 0x3C};
    Feed({some});
    ExpectLamps(States(some));

    // A burst whose changes outrun the repaints still settles on the last states.
    std::vector<Frame> burst;
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        burst.push_back({uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24), uint8_t(x >> 4)});
    }
    burst.push_back({0x81, 0x42, 0x24, 0x18});
    Feed(burst);
    ExpectLamps(States(burst.back()));
}

TEST_F(WindowTest, FieldsAndVoltageFollowTheDisplayThrottle) {
    menu().Action(ID_DISPLAY_UPDATE40)->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    EXPECT_TRUE(Reads(1133, "10")) << Text(1133);
    char volts[kVoltageTextSize];
    FormatVoltage(120, volts);
    EXPECT_TRUE(Reads(IDC_VOLTAGE, volts)) << Text(IDC_VOLTAGE);
    EXPECT_TRUE(Reads(IDC_TEAM, "42"));
    EXPECT_TRUE(Reads(IDC_CHANNEL, "7"));
    Feed({{0, 0, 0, 0, 11, 121}});
    EXPECT_TRUE(Reads(1133, "11")) << Text(1133);

    // One packet in nine: the first after the switch, then the tenth; LEDs follow all.
    menu().Action(ID_DISPLAY_UPDATE5)->trigger();
    std::vector<Frame> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({0, 0, uint8_t(i), 0, uint8_t(20 + i), 130});
    Feed(nine);
    EXPECT_TRUE(Reads(1133, "20")) << Text(1133);
    EXPECT_EQ(link().LedState(16 + 3), 1);  // switch bits of the ninth packet (8)
    Feed({{0, 0, 0, 0, 29, 131}});
    EXPECT_TRUE(Reads(1133, "29")) << Text(1133);
    FormatVoltage(131, volts);
    EXPECT_TRUE(Reads(IDC_VOLTAGE, volts)) << Text(IDC_VOLTAGE);
}

// Records the paints of the client area and of every read-out control.
class PaintLog : public QObject {
  public:
    explicit PaintLog(DashboardWindow& dlg) : m_client(dlg.client()) {
        m_client->installEventFilter(this);
        for (int id = IDC_FIELD0; id <= IDC_CHANNEL; ++id) {
            m_fields.push_back(dlg.GetDlgItem(id));
            m_fields.back()->installEventFilter(this);
        }
    }
    ~PaintLog() override {
        m_client->removeEventFilter(this);
        for (QWidget* field : m_fields) field->removeEventFilter(this);
    }
    int clientPaints = 0;
    int fieldPaints = 0;
    QRegion painted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (watched == m_client) {
            ++clientPaints;
            painted += static_cast<QPaintEvent*>(event)->region();
        } else {
            ++fieldPaints;
        }
        return false;
    }

  private:
    QWidget* m_client;
    std::vector<QWidget*> m_fields;
};

TEST_F(WindowTest, TheWindowPaintsOnlyWhatChangedAndReadOutsNeverPaintThemselves) {
    menu().Action(ID_DISPLAY_UPDATE40)->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    const QRect lamp = dlg->ControlRect(IDC_LED0 + 16);
    const QRect field = dlg->ControlRect(IDC_FIELD0);
    // Settled once lamp and read-out show the first packet.
    ExpectLamps(0);
    const QImage before = OnScreen().copy(QRect(InWindow(field.topLeft()), field.size()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ShowsInk(IDC_FIELD0, qRgb(255, 255, 255)); }, kWaitMs));

    // Switch 1 and analog input 1 change, nothing else.
    PaintLog log(*dlg);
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
    const int paintsBefore = log.clientPaints;
    Feed(burst);
    ExpectLamps(TestFrameStates(burst.back()));
    EXPECT_LT(log.clientPaints - paintsBefore, 25);
    EXPECT_EQ(log.fieldPaints, 0);
}

TEST_F(WindowTest, ReadOutBoxesShowTheirTextOnThePicturesBoxesWhoseEdgeIsTheirFrame) {
    menu().Action(ID_DISPLAY_UPDATE40)->trigger();
    Feed({{0, 0, 0, 0, 10, 120}});
    // The picture's boxes under channel, team and voltage (inclusive pixel rectangles).
    const QRect pictureBoxes[] = {QRect(QPoint(67, 466), QPoint(115, 492)),
                                  QRect(QPoint(223, 466), QPoint(303, 493)),
                                  QRect(QPoint(407, 466), QPoint(455, 493))};
    for (int id : {IDC_CHANNEL, IDC_TEAM, IDC_VOLTAGE})
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsInk(id, qRgb(0, 0, 0)); }, kWaitMs)) << id;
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
        unsigned value;
        int setting;
        bool five, forty;
    };
    const Case cases[] = {
        {ID_DISPLAY_UPDATE40, 0, false, true},
        {ID_DISPLAY_UPDATE5, 8, true, false},
        {40, 40, false, false},
        {41, 8, true, false},
        {0xFFFFFFFFu, 8, true, false},
        {0, 0, false, true},
        {8, 8, true, false},
        {3, 3, false, false},
    };
    for (const Case& c : cases) {
        if (c.value == ID_DISPLAY_UPDATE40 || c.value == ID_DISPLAY_UPDATE5) {
            menu().Action(c.value)->trigger();
        } else {
            session().SetSkipFrames(c.value);
        }
        EXPECT_EQ(session().displayRate().skipFrames(), c.setting) << c.value;
        EXPECT_EQ(session().link().skipFrames(), c.setting) << c.value;
        EXPECT_EQ(menu().IsMarked(ID_DISPLAY_UPDATE5), c.five) << c.value;
        EXPECT_EQ(menu().IsMarked(ID_DISPLAY_UPDATE40), c.forty) << c.value;
    }
}

TEST_F(WindowTest, DoubleClickOnALabelEditsItWithTheTextSelected) {
    const int validRx = IDC_LABEL0 + 2;
    QString shownText, selected, caption;
    QPoint editorCentre;
    DialogScript script(dlg, [&](QDialog* editor) {
        auto* field = qobject_cast<QLineEdit*>(static_cast<Dialog*>(editor)->GetDlgItem(1001));
        caption = editor->windowTitle();
        shownText = field->text();
        selected = field->selectedText();
        editorCentre = editor->frameGeometry().center();
        EXPECT_EQ(field->maxLength(), 128);
        QTest::keyClicks(field, "Radio OK");
        QTest::mouseClick(static_cast<Dialog*>(editor)->GetDlgItem(IDOK), Qt::LeftButton);
    });
    // Beyond the end of the text, still inside the label's box.
    const QRect label = dlg->ControlRect(validRx);
    DoubleClick(QPoint(label.right() - 2, label.center().y()));
    EXPECT_EQ(script.seen(), 1);
    EXPECT_EQ(caption, QString("Orvane Label Editor"));
    EXPECT_EQ(shownText, QString("Valid Rx"));
    EXPECT_EQ(selected, QString("Valid Rx"));
    EXPECT_LE((editorCentre - dlg->frameGeometry().center()).manhattanLength(), 40);
    EXPECT_EQ(Text(validRx), "Radio OK");
    EXPECT_TRUE(session().labels().modified());

    // Exit asks the save question; Cancel discards, so no file dialog opens.
    dlg->DoExit();
    ASSERT_EQ(CaptionedTexts(boxes).size(), 1u);
    EXPECT_EQ(CaptionedTexts(boxes)[0],
              "Orvane|Save modified labels before exiting? (Cancel discards changes)");
    EXPECT_TRUE(files.requests.empty());
}

TEST_F(WindowTest, EditorOkWithoutChangeSetsTheFlagAndCancelChangesNothing) {
    const int analog1 = IDC_LABEL0 + 32;
    {
        DialogScript cancel(dlg, [](QDialog* editor) {
            auto* d = static_cast<Dialog*>(editor);
            QTest::keyClicks(d->GetDlgItem(1001), "lost");
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        DoubleClick(CentreOf(analog1));
        EXPECT_EQ(cancel.seen(), 1);
    }
    EXPECT_EQ(Text(analog1), "Analog 1");
    EXPECT_FALSE(session().labels().modified());
    {
        DialogScript ok(dlg, [](QDialog* editor) { QTest::keyClick(editor, Qt::Key_Return); });
        DoubleClick(CentreOf(analog1));
        EXPECT_EQ(ok.seen(), 1);
    }
    EXPECT_EQ(Text(analog1), "Analog 1");
    EXPECT_TRUE(session().labels().modified());
    {
        DialogScript cleared(dlg, [](QDialog* editor) {
            QTest::keyClick(static_cast<Dialog*>(editor)->GetDlgItem(1001), Qt::Key_Delete);
            QTest::keyClick(editor, Qt::Key_Return);
        });
        DoubleClick(CentreOf(analog1));
        EXPECT_EQ(cleared.seen(), 1);
    }
    EXPECT_EQ(Text(analog1), "");
}

TEST_F(WindowTest, DoubleClickOffTheLabelsOpensNothing) {
    struct Case {
        const char* what;
        QPoint point;
    };
    const Case cases[] = {
        {"lamp of LED 2", CentreOf(IDC_LED0 + 2)}, {"numeric field", CentreOf(1133)},
        {"voltage box", CentreOf(IDC_VOLTAGE)},    {"hidden log list", QPoint(10, 6)},
        {"bare picture", QPoint(520, 515)},
    };
    for (const Case& c : cases) {
        DialogScript script(dlg, [](QDialog* d) { d->reject(); });
        DoubleClick(c.point);
        EXPECT_EQ(script.seen(), 0) << c.what;
    }
    EXPECT_FALSE(session().labels().modified());
}

TEST_F(WindowTest, FileMenuSettingsCommandsAskTheFileDialog) {
    menu().Action(ID_FILE_LOADSETTINGS)->trigger();
    menu().Action(ID_FILE_SAVESETTINGS)->trigger();
    EXPECT_EQ(files.requests, (std::vector<std::string>{"open orvane.cfg", "save orvane.cfg"}));
    // Restore Defaults puts the built-in labels back without counting as an edit.
    session().labels().SetText(0, "renamed");
    EXPECT_EQ(Text(IDC_LABEL0), "renamed");
    menu().Action(ID_FILE_RESTOREDEFAULTS)->trigger();
    EXPECT_EQ(Text(IDC_LABEL0), kDefaultLabels[0]);
    EXPECT_FALSE(session().labels().modified());
}

TEST_F(WindowTest, PacketLogLinesOfAReaderLandInTheLinksLogInBatchesWithTheirTimes) {
    const int before = session().log().rowCount();
    link().set_verbosity(1);
    std::vector<uint8_t> damaged = Packet({});
    damaged[kCrcLow] ^= 0x01;
    OnReader([&] {
        for (int i = 0; i < 3; ++i) link().RxProcessPacket(damaged.data(), kPacketSize);
    });
    // Six lines (the residual and the dump of each), drained together soon after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session().log().rowCount() == before + 6; }, kWaitMs));
    EXPECT_EQ(session().log().EventText(before), "bad CRC: 00:01");
    EXPECT_EQ(session().log().EventText(before + 1).rfind("k24:", 0), 0u);
    EXPECT_EQ(session().log().LineText(before).size(),
              QString("12:34:56.789  bad CRC: 00:01").size());
    link().set_verbosity(2);
}

TEST_F(WindowTest, MinimisedPaintDrawsTheIconCentredAndNoLamp) {
    Feed({{0xFF, 0xFF, 0xFF, 0xFF}});
    dlg->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->isMinimized(); }, kWaitMs));
    const QImage shot = dlg->client()->grab().toImage();
    const QImage icon = LoadIconResource(IDR_MAINFRAME).pixmap(32, 32).toImage();
    const QPoint at((528 - 32 + 1) / 2, (522 - 32 + 1) / 2);
    int same = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            same += (shot.pixel(at + QPoint(x, y)) & 0xFFFFFF) == (icon.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(same, 32 * 32 * 9 / 10);
    const QPoint lamp = dlg->ControlRect(IDC_LED0 + 2).topLeft() + QPoint(7, 7);
    EXPECT_EQ(shot.pixel(lamp) & 0xFFFFFF, 0u);
    dlg->showNormal();
}

TEST_F(WindowTest, LabelWritesOfTheWindowAreNeverLostWhileAReaderWritesReadOuts) {
    // Every packet refreshes the read-outs, so the reader writes them as often as it can while
    // the window's thread renames a label over and over.
    session().SetSkipFrames(ID_DISPLAY_UPDATE40);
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
        lost += Text(IDC_LABEL0) != text;
        QCoreApplication::processEvents();  // paints the reader's read-outs meanwhile
    }
    stop = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
    reader.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(WindowTest, EnterDoesNotEndTheWindow) {
    QTest::keyClick(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(session().openPort(), 1);
}

TEST(WindowExit, EscapeCloseBoxAndFileExitStopTheReaderAndClosePort) {
    struct Case {
        const char* what;
        std::function<void(DashboardWindow&)> act;
    };
    const Case cases[] = {
        {"Escape", [](DashboardWindow& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](DashboardWindow& d) { d.close(); }},
        {"File > Exit", [](DashboardWindow& d) { d.menuBar()->Action(ID_FILE_EXIT)->trigger(); }},
    };
    for (const Case& c : cases) {
        ScriptedBoxes boxes(IDCANCEL);
        TestDashboard dash;
        DashboardWindow& dlg = dash.window;
        ASSERT_TRUE(dlg.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dash.session.openPort(), 1) << c.what;
        // Qt may start helper threads of its own while the window comes up; count once it is.
        const int threadsRunning = ThreadCount();
        c.act(dlg);
        EXPECT_FALSE(dlg.isVisible()) << c.what;
        EXPECT_EQ(dlg.result(), IDOK) << c.what;
        EXPECT_EQ(dash.session.openPort(), 0) << c.what;
        EXPECT_FALSE(dlg.menuBar()->IsMarked(ID_COMMPORT_COMM1)) << c.what;
        // The reader has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() < threadsRunning; }, kWaitMs))
            << c.what;
        SetBoxPresenter(nullptr);
    }
}

}  // namespace

namespace {

TEST(RepaintPacer, AQuietChangeRunsAtOnceAndABurstSharesOneLaterRun) {
    int runs = 0;
    RepaintPacer pacer(10000, [&] { ++runs; });
    pacer.Request(0);
    EXPECT_EQ(runs, 1);
    // Within the interval every request waits for the same single run.
    for (int i = 0; i < 50; ++i) pacer.Request(i % 2 == 0 ? 0 : 4);
    EXPECT_EQ(runs, 1);

    int shortRuns = 0;
    RepaintPacer quick(1, [&] { ++shortRuns; });
    quick.Request(3);
    quick.Request(0);  // an earlier due time replaces the pending one
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortRuns == 1; }, kWaitMs));
    quick.Request(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortRuns == 2; }, kWaitMs));
}

int64_t s_pacerNowNs = 0;
int64_t PacerNow() { return s_pacerNowNs; }

TEST(RepaintPacer, ARunHeldForTheIntervalCountsFromWhenItWasDue) {
    constexpr int64_t kMs = 1'000'000;
    int runs = 0;
    s_pacerNowNs = 0;
    RepaintPacer pacer(
        25, [&] { ++runs; }, &PacerNow);
    pacer.Request(0);
    EXPECT_EQ(runs, 1);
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
    s_pacerNowNs = 75 * kMs - 1;
    pacer.Request(0);
    EXPECT_EQ(runs, 3);
}

}  // namespace

namespace {

TEST(WindowExit, TheWindowAndThenTheSessionGoWhileFramesStream) {
    ScriptedBoxes boxes(IDCANCEL);
    auto dash = std::make_unique<TestDashboard>();
    ASSERT_TRUE(dash->window.Create());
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
