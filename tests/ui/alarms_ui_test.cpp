// The alarms in the windows, offscreen: the status line's colour and the strip of active
// alarms under the picture, which grows the window and never covers the picture, and opens
// the Alarms window on the alarm clicked; the Alarms window's rules going to alarms.ini and
// back (add, edit, switch off, remove, a save that fails) in a list with room for them; its
// choices in the preferences; a plot whose trigger freezes the view on the event, with the
// rules' thresholds drawn; and a window given no notifier, whose critical alarm reaches no bus
// (the test runs on a private session bus, where a notification daemon may listen). With
// ORVANE_SHOTS set to a folder, the tests save their pictures there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "platform/qt/notifier.h"
#include "session/alarm_recording.h"
#include "session/session_alarms.h"
#include "settings/preferences.h"
#include "tests/notify/notify_mock.h"
#include "tests/support/test_captures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/alarm_notices.h"
#include "ui/alarm_rule_editor.h"
#include "ui/alarm_strip.h"
#include "ui/alarms_window.h"
#include "ui/dashboard_window.h"
#include "ui/plot_signals.h"
#include "ui/plot_view.h"
#include "ui/plot_window.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int64_t kS = 1'000'000'000;

// Saves `widget`'s picture as `name`.png in $ORVANE_SHOTS, when that is set; `name`-2x.png
// at twice the scale.
void Shot(QWidget* widget, const char* name) {
    const char* folder = std::getenv("ORVANE_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const QString file = QString::fromUtf8(folder) + "/" + name +
                         (widget->devicePixelRatioF() >= 2 ? "-2x.png" : ".png");
    EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
}

AlarmRule Rule(const std::string& id, AlarmQuantity quantity, double threshold,
               AlarmSeverity severity, const std::string& message) {
    AlarmRule rule;
    rule.id = id;
    rule.name = id;
    rule.quantity = quantity;
    rule.condition = AlarmCondition::kEqual;
    rule.threshold = threshold;
    rule.severity = severity;
    rule.message = message;
    return rule;
}

class AlarmsUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This test's own rules file and preferences: none yet.
        std::filesystem::remove(RulesPath());
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dash->session.SetStaleAfterNs(std::numeric_limits<int64_t>::max());
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        ASSERT_TRUE(dash->session.OpenPort(1, LinkSession::Failures::kReport));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
        std::filesystem::remove_all(RulesPath());
    }
    static std::string RulesPath() { return AlarmRulesPath(); }
    SessionAlarms& alarms() const { return dash->session.alarms(); }
    // One frame of team 42 and channel 7 into COM1, the test's pty.
    void FeedPacket() {
        std::vector<uint8_t> frame{0xFF, 0xFF};
        const std::vector<uint8_t> p = TestPacket(TestFrame{}, m_sequence++);
        frame.insert(frame.end(), p.begin(), p.end());
        EXPECT_TRUE(WriteToCom1(frame));
    }
    // A warning (team 42 on the air) and a critical alarm (channel 7 taken), both active.
    bool RaiseTwoAlarms() {
        alarms().SetRules({Rule("team-42", AlarmQuantity::kTeam, 42, AlarmSeverity::kWarning,
                                "Team 42 on the air"),
                           Rule("channel-7", AlarmQuantity::kChannel, 7, AlarmSeverity::kCritical,
                                "Channel 7 is taken")});
        FeedPacket();
        return QTest::qWaitFor([&] { return alarms().active().size() == 2; }, kWaitMs);
    }
    QColor StatusColour() const { return dlg->statusLine()->palette().color(QPalette::Window); }
    std::vector<AlarmRule> FileRules() const {
        std::vector<AlarmRule> rules;
        std::vector<AlarmFileProblem> problems;
        EXPECT_EQ(ReadAlarmRules(RulesPath(), rules, problems), 0);
        EXPECT_TRUE(problems.empty());
        return rules;
    }

    ScriptedBoxes boxes{BoxAnswer::kAccept};
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(AlarmsUiTest, TheStatusLineTakesTheAlarmsColourAndTheStripHasRoomOfItsOwn) {
    const QSize quiet = dlg->size();
    const QRect picture = dlg->picture()->geometry();
    const QColor plain = StatusColour();
    AlarmStrip* strip = dlg->alarmStrip();
    // Its room is there before any alarm, under the picture and above the status line.
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->lineCount(), 0);
    EXPECT_GE(strip->geometry().top(), picture.bottom());

    ASSERT_TRUE(RaiseTwoAlarms());
    // Red for the critical one among them, with the newest alarm's text.
    EXPECT_EQ(StatusColour(), AlarmStrip::Background(AlarmSeverity::kCritical));
    EXPECT_TRUE(dlg->statusLine()->line().endsWith(QString::fromUtf8("\u26a0 Channel 7 is taken")))
        << dlg->statusLine()->line().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->lineCount() == 2; }, kWaitMs));
    EXPECT_TRUE(strip->lineText(0).startsWith("CRITICAL   Channel 7 is taken   (channel-7 = 7"))
        << strip->lineText(0).toStdString();
    EXPECT_TRUE(strip->lineText(1).startsWith("Warning   Team 42 on the air   (team-42 = 42"))
        << strip->lineText(1).toStdString();
    // The window and the picture kept their sizes and places.
    EXPECT_EQ(dlg->size(), quiet);
    EXPECT_EQ(dlg->picture()->geometry(), picture);
    Shot(dlg, "alarms-strip");

    alarms().AcknowledgeAll();
    EXPECT_TRUE(strip->lineText(0).endsWith("acknowledged"));

    // Warnings alone: amber.
    alarms().SetRules(
        {Rule("team-42", AlarmQuantity::kTeam, 42, AlarmSeverity::kWarning, "Team 42 on the air")});
    FeedPacket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms().active().size() == 1; }, kWaitMs));
    EXPECT_EQ(StatusColour(), AlarmStrip::Background(AlarmSeverity::kWarning));
    EXPECT_EQ(strip->lineCount(), 1);

    // None active: the strip is empty and the window as it was.
    alarms().SetRules({});
    EXPECT_EQ(strip->lineCount(), 0);
    EXPECT_EQ(dlg->size(), quiet);
    EXPECT_EQ(StatusColour(), plain);
    EXPECT_FALSE(dlg->statusLine()->line().contains(QString::fromUtf8("\u26a0")));
}

TEST_F(AlarmsUiTest, TheAlarmsWindowsRulesGoToAlarmsIniAndBack) {
    QAction* item = dlg->action("alarms");
    ASSERT_NE(item, nullptr);
    item->trigger();
    AlarmsWindow* window = dlg->alarmsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Orvane Alarms");
    item->trigger();
    EXPECT_EQ(dlg->alarmsWindow(), window);  // one window, raised again
    // No file yet: the default rules are in force and listed.
    ASSERT_EQ(window->rulesTable()->rowCount(), static_cast<int>(DefaultAlarmRules().size()));
    EXPECT_FALSE(std::filesystem::exists(RulesPath()));

    // Add..., with the editor filled in as a user would.
    {
        DialogScript script(window, [](QDialog* dialog) {
            auto* editor = dynamic_cast<AlarmRuleEditor*>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->idField()->setText("tether");
            editor->nameField()->setText("Tether");
            editor->quantityBox()->setCurrentIndex(
                editor->quantityBox()->findText("Tether Detect"));
            editor->conditionBox()->setCurrentIndex(editor->conditionBox()->findText("turns off"));
            editor->severityBox()->setCurrentIndex(1);
            editor->messageField()->setText("Tether lost");
            editor->accept();
        });
        window->addButton()->click();
        EXPECT_EQ(script.seen(), 1);
    }
    std::vector<AlarmRule> saved = FileRules();
    ASSERT_EQ(saved.size(), DefaultAlarmRules().size() + 1);
    EXPECT_EQ(saved, alarms().rules());
    const AlarmRule& tether = saved.back();
    EXPECT_EQ(tether.id, "tether");
    EXPECT_EQ(tether.quantity, AlarmQuantity::kSignal);
    EXPECT_EQ(tether.signal, 0);
    EXPECT_EQ(tether.condition, AlarmCondition::kTurnsOff);
    EXPECT_EQ(tether.severity, AlarmSeverity::kCritical);
    EXPECT_EQ(tether.message, "Tether lost");
    const int row = window->rulesTable()->rowCount() - 1;
    EXPECT_EQ(window->rulesTable()->item(row, 1)->text(), "tether");

    // Edit...: an id taken by another rule is refused in the editor, then a new delay is taken.
    window->rulesTable()->selectRow(row);
    {
        DialogScript script(window, [](QDialog* dialog) {
            auto* editor = dynamic_cast<AlarmRuleEditor*>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->idField()->setText("no-packet");
            editor->accept();
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->problem()->text(), "Not taken: another rule has the id 'no-packet'.");
            editor->idField()->setText("tether");
            editor->delayField()->setValue(500);
            editor->accept();
        });
        window->editButton()->click();
    }
    saved = FileRules();
    EXPECT_EQ(saved.back().delayMs, 500);
    EXPECT_EQ(saved, alarms().rules());

    // Switched off in the table.
    window->rulesTable()->item(row, 0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alarms().rules().back().enabled; }, kWaitMs));
    saved = FileRules();
    EXPECT_FALSE(saved.back().enabled);

    // Removed.
    window->rulesTable()->selectRow(0);
    window->removeButton()->click();
    saved = FileRules();
    ASSERT_EQ(saved.size(), DefaultAlarmRules().size());
    EXPECT_EQ(saved.front().id, DefaultAlarmRules()[1].id);
    EXPECT_TRUE(boxes.Shown().empty());

    // A save that fails says so in a box; the change applies all the same.
    std::filesystem::remove(RulesPath());
    std::filesystem::create_directory(RulesPath());
    window->rulesTable()->selectRow(0);
    window->removeButton()->click();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Could not save the alarm rules to " + RulesPath() +
                                         "; they apply until Orvane ends -\n\n",
                                     0),
              0u)
        << boxes.Texts()[0];
    EXPECT_EQ(alarms().rules().size(), DefaultAlarmRules().size() - 1);
}

// A recording's alarms in the window: marked as the recording's in the strip and the log, no
// desktop notification, unless the Alarms window's choice turns them on.
TEST_F(AlarmsUiTest, ARecordingsAlarmsAreMarkedAsItsOwnAndNotifyOnlyWhenChosen) {
    alarms().SetRules(DefaultAlarmRules());
    const std::string path = TestTempFolder() + "/silent.pcap";
    ASSERT_TRUE(WriteTestCapture(path, SimulatedReads(StreamOptions{}, 12, {{4, 5}})));
    std::string error;
    ASSERT_TRUE(dash->session.OpenRecording(path, error)) << error;
    RecordingPlayback& playback = dash->session.playback();
    // Landed, and the session has taken the jump.
    QSignalSpy jumped(&playback, &RecordingPlayback::jumped);
    const auto seek = [&](int64_t at) {
        jumped.clear();
        playback.SeekTo(at);
        return QTest::qWaitFor([&] { return !jumped.isEmpty() && playback.positionNs() == at; },
                               kWaitMs);
    };
    const int64_t first = playback.firstNs();
    ASSERT_TRUE(seek(first + 7'000'000'000));  // inside the silence
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->alarmStrip()->lineCount() == 1; }, kWaitMs));
    EXPECT_TRUE(dlg->alarmStrip()->lineText(0).endsWith("   in silent.pcap"))
        << dlg->alarmStrip()->lineText(0).toStdString();
    EXPECT_EQ(dlg->alarmNotices()->notified(), 0);
    dlg->OnDisplayAlarms();
    AlarmsWindow* window = dlg->alarmsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_GE(window->logTable()->rowCount(), 1);
    EXPECT_EQ(window->logTable()->item(0, 6)->text().toStdString(),
              "No packet for 2 s (in silent.pcap)");

    window->notifyReviewsBox()->setChecked(true);
    EXPECT_EQ(IntPreference(preference::kAlarmNotifyReviews), 1);
    ASSERT_TRUE(seek(first + 2'000'000'000));  // before it: the alarm ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms().active().empty(); }, kWaitMs));
    ASSERT_TRUE(seek(first + 7'500'000'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->alarmNotices()->notified() == 1; }, kWaitMs));
    window->notifyReviewsBox()->setChecked(false);
}

TEST_F(AlarmsUiTest, TheAlarmsWindowKeepsItsChoicesInThePreferencesAndShowsActiveAlarms) {
    ASSERT_TRUE(RaiseTwoAlarms());
    dlg->OnDisplayAlarms();
    AlarmsWindow* window = dlg->alarmsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->activeTable()->rowCount(), 2);
    EXPECT_EQ(window->activeTable()->item(0, 1)->text(), "Channel 7 is taken");
    // The log, newest first, with the local time, the value and, once cleared, how long.
    ASSERT_EQ(window->logTable()->rowCount(), 2);
    EXPECT_EQ(window->logTable()->item(0, 1)->text(), "Fired");
    EXPECT_EQ(window->logTable()->item(0, 3)->text(), "7");

    window->activeTable()->selectRow(0);
    window->acknowledgeButton()->click();
    EXPECT_EQ(window->activeTable()->item(0, 5)->text(), "yes");
    EXPECT_EQ(window->activeTable()->item(1, 5)->text(), "");
    window->acknowledgeAllButton()->click();
    EXPECT_EQ(window->activeTable()->item(1, 5)->text(), "yes");
    EXPECT_EQ(window->logTable()->rowCount(), 4);
    EXPECT_EQ(window->logTable()->item(0, 1)->text(), "Acknowledged");
    window->resize(900, 720);
    Shot(window, "alarms-window");

    window->soundBox()->setChecked(true);
    window->recordSecondsBox()->setValue(45);
    window->recordBox()->setChecked(true);
    EXPECT_TRUE(dlg->alarmNotices()->sound());
    EXPECT_TRUE(dash->session.alarmRecording().enabled());
    EXPECT_EQ(dash->session.alarmRecording().seconds(), 45);
    int value = 0;
    EXPECT_TRUE((value = IntPreference("AlarmSound").value_or(-1)) >= 0);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE((value = IntPreference("AlarmRecord").value_or(-1)) >= 0);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE((value = IntPreference("AlarmRecordSeconds").value_or(-1)) >= 0);
    EXPECT_EQ(value, 45u);
    window->recordBox()->setChecked(false);
    window->soundBox()->setChecked(false);
    EXPECT_FALSE(dash->session.alarmRecording().enabled());
}

TEST_F(AlarmsUiTest, AClickOnTheStripOpensTheAlarmsWindowOnThatAlarm) {
    ASSERT_TRUE(RaiseTwoAlarms());
    AlarmStrip* strip = dlg->alarmStrip();
    ASSERT_EQ(strip->lineCount(), 2);
    ASSERT_TRUE(strip->lineText(1).startsWith("Warning   Team 42"));
    // The second line, the warning: the window opens with its alarm and its rule picked.
    const QList<QLabel*> lines = strip->findChildren<QLabel*>();
    ASSERT_GE(lines.size(), 2);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, lines[1]->geometry().center());
    AlarmsWindow* window = dlg->alarmsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->activeTable()->currentRow(), 1);
    EXPECT_EQ(window->activeTable()->item(1, 2)->text(), "team-42");
    EXPECT_EQ(window->rulesTable()->item(window->rulesTable()->currentRow(), 1)->text(), "team-42");
}

TEST_F(AlarmsUiTest, TheRulesListShowsEightRowsAndANewRuleIsScrolledIntoView) {
    dlg->OnDisplayAlarms();
    AlarmsWindow* window = dlg->alarmsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTableWidget* table = window->rulesTable();
    EXPECT_GE(table->viewport()->height(), 8 * table->verticalHeader()->defaultSectionSize());
    std::vector<AlarmRule> rules;
    for (int i = 0; i < 30; ++i)
        rules.push_back(Rule("rule-" + std::to_string(i), AlarmQuantity::kChannel, i,
                             AlarmSeverity::kWarning, "on channel " + std::to_string(i)));
    alarms().SetRules(rules);
    table->scrollToTop();
    window->AddRule(Rule("last", AlarmQuantity::kTeam, 7, AlarmSeverity::kWarning, "team 7"));
    ASSERT_EQ(table->rowCount(), 31);
    EXPECT_EQ(table->currentRow(), 30);
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualItemRect(table->item(30, 1))));
    Shot(window, "alarms-window-rules");
}

// Keeps what it is told; the test plays the desktop's part through the action handler.
class RecordingNotifier : public Notifier {
  public:
    void Notify(const DesktopNotice& notice) override { notices.push_back(notice); }
    void SetActionHandler(ActionHandler handler) override { onAction = std::move(handler); }
    std::vector<DesktopNotice> notices;
    ActionHandler onAction;
};

TEST_F(AlarmsUiTest, AWindowGivenANotifierTellsItACriticalAlarmAndItsAcknowledgeActs) {
    RecordingNotifier notifier;
    dlg->SetNotifier(&notifier);
    ASSERT_TRUE(RaiseTwoAlarms());
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].key, "channel-7");
    EXPECT_EQ(notifier.notices[0].summary, "Orvane: channel-7");
    EXPECT_EQ(notifier.notices[0].body, "Channel 7 is taken (7)");
    EXPECT_TRUE(notifier.notices[0].acknowledge);
    ASSERT_TRUE(notifier.onAction);
    notifier.onAction("channel-7", kAcknowledgeAction);
    const int rule = alarms().engine().FindRule("channel-7");
    for (const ActiveAlarm& a : alarms().active()) EXPECT_EQ(a.acknowledged, a.ruleIndex == rule);
    dlg->SetNotifier(nullptr);
    EXPECT_FALSE(notifier.onAction);
}

// The window is given no notifier (app/ gives the desktop's): a critical alarm in it reaches
// no session bus, even one where a notification daemon listens.
TEST_F(AlarmsUiTest, ACriticalAlarmInAWindowGivenNoNotifierReachesNoBus) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    alarms().SetRules({Rule("channel-7", AlarmQuantity::kChannel, 7, AlarmSeverity::kCritical,
                            "Channel 7 is taken")});
    FeedPacket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms().active().size() == 1; }, kWaitMs));
    EXPECT_EQ(dlg->alarmNotices()->notified(), 1);
    // A notifier sends from a thread of its own: what it would have sent had a second.
    EXPECT_FALSE(QTest::qWaitFor([] { return !MockNotifies().empty(); }, 1000));
}

// A plot over a history of its own on a clock of its own: a battery sagging through 11 V.
class PlotTriggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<PlotWindow>(
            history, [](int label) { return std::string(kDefaultLabels[label]); }, nullptr);
        window->SetClock([this] { return now; });
        window->resize(900, 560);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Packets at the line's rate up to `untilNs`, the battery falling 0.1 V a second from 12 V
    // (raw byte 188) and then staying at 10.5 V.
    void RunTo(int64_t untilNs) {
        for (; now + 13'541'667 <= untilNs; now += 13'541'667) {
            std::vector<uint8_t> p(kPacketSize, 0);
            const double volts = std::max(10.5, 12.0 - 0.1 * static_cast<double>(now) / kS);
            p[kBattery] = static_cast<uint8_t>(std::lround((volts * 10 - 4) * 128 / 79));
            p[kSequence] = m_sequence++;
            SealPacket(p.data());
            history.Push(p.data(), now);
        }
        now = untilNs;
        window->Refresh();
    }

    PacketHistory history;
    int64_t now = 0;
    std::unique_ptr<PlotWindow> window;
    uint8_t m_sequence = 0;
};

TEST_F(PlotTriggerTest, AFallThroughTheLevelFreezesTheViewOnTheEventAtThePreTriggerShare) {
    PlotChoices choices;
    choices.signalIds = {kPlotBattery};
    choices.windowSeconds = 10;
    choices.trigger = {TriggerSource::kFall, kPlotBattery, 11.0, TriggerMode::kSingle, 30};
    window->SetChoices(choices);
    window->SetAlarmRules(DefaultAlarmRules());
    // The rules' levels on the battery's lane, dashed: 11.0 V and 10.5 V; then the trigger's.
    ASSERT_EQ(window->view()->traces().size(), 1u);
    ASSERT_EQ(window->view()->traces()[0].thresholds.size(), 3u);
    EXPECT_EQ(window->view()->traces()[0].thresholds[0].value, 11.0);
    EXPECT_EQ(window->view()->traces()[0].thresholds[0].style, Qt::DashLine);
    EXPECT_EQ(window->view()->traces()[0].thresholds[2].value, 11.0);
    EXPECT_EQ(window->view()->traces()[0].thresholds[2].style, Qt::DotLine);
    EXPECT_EQ(window->triggerState()->text(), "Armed");

    RunTo(5 * kS);
    EXPECT_EQ(window->trigger().state(), PlotTrigger::State::kArmed);
    RunTo(12 * kS);  // the read-out shows 11.0 V some nine to ten seconds in
    ASSERT_EQ(window->trigger().state(), PlotTrigger::State::kCapturing);
    const int64_t event = *window->trigger().eventNs();
    EXPECT_GT(event, 8 * kS);
    EXPECT_LT(event, 11 * kS);
    EXPECT_TRUE(window->model().following());
    EXPECT_EQ(window->view()->triggerMark(), event);

    // Seven seconds after the event the picture is whole: frozen, the event 30 % in.
    RunTo(event + 7 * kS);
    EXPECT_EQ(window->trigger().state(), PlotTrigger::State::kHeld);
    EXPECT_FALSE(window->model().following());
    EXPECT_EQ(window->model().viewStartNs(), event - 3 * kS);
    EXPECT_EQ(window->model().viewEndNs(), event + 7 * kS);
    EXPECT_TRUE(window->triggerState()->text().startsWith("Triggered "));
    const double x = window->view()->XOf(event);
    const QRect lane = window->view()->LaneRect(0);
    EXPECT_NEAR((x - lane.left()) / (lane.width() - 1), 0.3, 0.01);
    RunTo(event + 20 * kS);
    EXPECT_EQ(window->model().viewStartNs(), event - 3 * kS);  // held while the stream goes on
    Shot(window.get(), "plot-trigger");

    window->rearmButton()->click();
    EXPECT_EQ(window->trigger().state(), PlotTrigger::State::kArmed);
    EXPECT_TRUE(window->model().following());
    EXPECT_FALSE(window->view()->triggerMark().has_value());
}

TEST_F(PlotTriggerTest, TheTriggersLevelIsDrawnOnItsLane) {
    PlotChoices choices;
    choices.signalIds = {kLedCount + 0, kPlotBattery};
    choices.windowSeconds = 10;
    choices.trigger = {TriggerSource::kRise, kPlotBattery, 11.5, TriggerMode::kSingle, 30};
    window->SetChoices(choices);
    RunTo(5 * kS);
    PlotView& view = *window->view();
    ASSERT_EQ(view.traces().size(), 2u);
    EXPECT_TRUE(view.traces()[0].thresholds.empty());
    ASSERT_EQ(view.traces()[1].thresholds.size(), 1u);
    EXPECT_EQ(view.traces()[1].thresholds[0].value, 11.5);
    // Dotted across the battery's lane, in the trigger mark's colour, and on no other lane.
    const QImage picture = view.Picture();
    const auto marked = [&](int lane, double value) {
        const int y = static_cast<int>(std::lround(view.YOf(lane, value)));
        int count = 0;
        for (int x = view.LaneRect(lane).left(); x <= view.LaneRect(lane).right(); ++x)
            count += picture.pixelColor(x, y) == PlotView::kTriggerColour;
        return count;
    };
    EXPECT_GT(marked(1, 11.5), view.LaneRect(1).width() / 4);
    EXPECT_EQ(marked(0, view.LaneAxis(0).lo + (view.LaneAxis(0).hi - view.LaneAxis(0).lo) / 2), 0);
    choices.trigger = TriggerChoice{};  // no trigger: no level
    window->SetChoices(choices);
    EXPECT_TRUE(view.traces()[1].thresholds.empty());
}

TEST_F(PlotTriggerTest, AnAlarmTriggersThePlotsOfTheDashboard) {
    PlotChoices choices;
    choices.signalIds = {kPlotBattery};
    choices.windowSeconds = 10;
    choices.trigger = {TriggerSource::kAlarm, 0, 0, TriggerMode::kNormal, 50};
    window->SetChoices(choices);
    RunTo(20 * kS);
    window->NoteAlarm(15 * kS);
    EXPECT_EQ(window->trigger().state(), PlotTrigger::State::kCapturing);
    RunTo(20 * kS + 1);
    // Normal mode: whole, frozen on the alarm and armed for the next.
    EXPECT_EQ(window->trigger().state(), PlotTrigger::State::kArmed);
    EXPECT_EQ(window->model().viewStartNs(), 10 * kS);
    EXPECT_EQ(window->model().viewEndNs(), 20 * kS);
}

}  // namespace
