// The timeline that seeks, offscreen: a click or Enter on an entry of the Alarms window's log,
// Link Health's log, the Markers menu and View > Events seeks the recording that plays to that
// moment; an entry from before the recording's start or past its end (an alarm of another
// recording, a line of an earlier one, a mark beside the capture outside it) is refused with
// the words shown under the list (the status bar for the menu) and moves nothing; with no
// recording playing a pick leaves the live port as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "comm/marks_file.h"
#include "session/alarm_log.h"
#include "session/link_session.h"
#include "session/playback_status.h"
#include "session/recording_playback.h"
#include "session/session_alarms.h"
#include "tests/support/test_captures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/alarms_window.h"
#include "ui/dashboard_window.h"
#include "ui/events_window.h"
#include "ui/link_health_window.h"
#include "ui/marker_groups.h"
#include "ui/playback_slider.h"
#include "ui/transport_bar.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int64_t kS = 1'000'000'000;
constexpr int64_t kHour = 3600 * kS;
constexpr double kSeconds = 12;
constexpr TestPause kSilence{4, 5};  // "No packet for 2 s" fires 6 s in

// The simulator's stream with a silence, `shiftNs` from the tests' usual start.
std::string Capture(const std::string& folder, const std::string& name, int64_t shiftNs) {
    std::vector<TestRead> reads = SimulatedReads(StreamOptions{}, kSeconds, {kSilence});
    for (TestRead& read : reads) read.unixTimeNs += shiftNs;
    const std::string path = folder + "/" + name;
    return WriteTestCapture(path, reads) ? path : std::string();
}

QString When(int64_t unixTimeNs) { return QString::fromStdString(LocalTimeText(unixTimeNs)); }

enum class Where { kInside, kBefore, kPast };

class TimelineSeek : public ::testing::Test {
  protected:
    void SetUp() override {
        dash = std::make_unique<TestDashboard>();
        window().Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        ASSERT_TRUE(dash->session.OpenPort(1, LinkSession::Failures::kReport));
        dash->session.SetStaleAfterNs(std::numeric_limits<int64_t>::max());
        dash->session.alarms().SetRules(DefaultAlarmRules());
        const std::string folder = TestTempFolder();
        // An alarm of a recording made an hour earlier, and one of an hour later, in the log.
        for (const int64_t shift : {-kHour, kHour}) {
            const std::string other =
                Capture(folder, shift < 0 ? "early.pcap" : "late.pcap", shift);
            ASSERT_FALSE(other.empty());
            ASSERT_TRUE(PlayToSilence(other));
        }
        path = Capture(folder, "match.pcap", 0);
        ASSERT_FALSE(path.empty());
        // Marks beside it: one inside, one before its first record, one after its last.
        for (const Mark& mark : {Mark{kTestStartNs + 3 * kS, "bookmark", "kick-off"},
                                 Mark{kTestStartNs - 10 * kS, "bookmark", "before"},
                                 Mark{kTestStartNs + 60 * kS, "warning", "after"}})
            ASSERT_EQ(AppendMark(MarksPathFor(path), mark), 0);
        ASSERT_TRUE(PlayToSilence(path));
    }
    void TearDown() override {
        if (window().isVisible()) window().DoExit();
        dash.reset();
    }
    DashboardWindow& window() { return dash->window; }
    RecordingPlayback& playback() { return dash->session.playback(); }

    // Opens `capture` and seeks into its silence, where the alarm of no packet fires.
    bool PlayToSilence(const std::string& capture) {
        std::string error;
        if (!dash->session.OpenRecording(capture, error)) return false;
        const std::size_t before = dash->session.alarms().log().size();
        return SeekAndLand(playback().firstNs() + 7 * kS) &&
               QTest::qWaitFor([&] { return dash->session.alarms().log().size() > before; },
                               kWaitMs);
    }
    bool SeekAndLand(int64_t at) {
        QSignalSpy jumped(&playback(), &RecordingPlayback::jumped);
        playback().SeekTo(at);
        return Landed(jumped, at);
    }
    bool Landed(QSignalSpy& jumped, int64_t at) {
        return QTest::qWaitFor([&] { return !jumped.isEmpty() && playback().positionNs() == at; },
                               kWaitMs);
    }
    // Parks the playback away from every entry, so a seek to one is seen to land.
    void Park() { ASSERT_TRUE(SeekAndLand(playback().firstNs() + kS / 2)); }

    std::unique_ptr<TestDashboard> dash;
    std::string path;
};

// A click on row `row` of `view`, or Enter on it.
void Pick(QAbstractItemView* view, int row, bool enter) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    if (enter) {
        view->setCurrentIndex(index);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
}

int RowWhere(QTableWidget* table, int column, const std::function<bool(const QString&)>& match) {
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, column) != nullptr && match(table->item(row, column)->text()))
            return row;
    }
    return -1;
}

TEST_F(TimelineSeek, AnEntryInsideSeeksThereAndOneOutsideIsRefused) {
    const int64_t first = playback().firstNs();
    const int64_t last = playback().lastNs();
    const QString file = QStringLiteral("match.pcap");
    const QString before = QStringLiteral("%1 is before %2 begins (%3): not in this recording.");
    const QString after = QStringLiteral("%1 is after %2 ends (%3): not in this recording.");

    window().OnDisplayAlarms();
    AlarmsWindow& alarms = *window().alarmsWindow();
    window().OnLinkHealth();
    LinkHealthWindow& health = *window().linkHealth();
    window().action("events")->trigger();
    EventsWindow& events = *window().eventsWindow();

    // The row of the alarms log fired in `recording`, its time.
    const auto alarmRow = [&](const char* recording, int64_t& at) {
        const AlarmLog& log = dash->session.alarms().log();
        for (std::size_t i = 0; i < log.size(); ++i) {
            const AlarmLogEntry& e = log.at(i);
            if (e.kind != AlarmLogEntry::Kind::kFired || e.recording != recording) continue;
            at = e.unixTimeNs;
            return RowWhere(alarms.logTable(), 0, [&](const QString& t) { return t == When(at); });
        }
        return -1;
    };
    // Link Health's "playing FILE" line, which tells of the file's first record.
    const auto healthRow = [&](const char* name, int64_t& at) {
        const LogModel& log = dash->session.log();
        for (int row = log.rowCount() - 1; row >= 0; --row) {
            if (log.EventText(row).find(std::string("playing ")) == 0 &&
                log.EventText(row).find(name) != std::string::npos) {
                at = log.StreamTime(row);
                return row;
            }
        }
        return -1;
    };
    const auto eventRow = [&](const char* text, int64_t& at) {
        const int row =
            RowWhere(events.eventsTable(), 2, [&](const QString& t) { return t == text; });
        if (row >= 0) at = events.eventsTable()->item(row, 0)->data(Qt::UserRole).toLongLong();
        return row;
    };

    struct List {
        const char* name;
        QAbstractItemView* view;
        QLabel* note;
        std::function<int(Where, int64_t&)> find;
    };
    const List lists[] = {
        {"alarms log", alarms.logTable(), alarms.seekNote(),
         [&](Where w, int64_t& at) {
             return alarmRow(w == Where::kInside   ? "match.pcap"
                             : w == Where::kBefore ? "early.pcap"
                                                   : "late.pcap",
                             at);
         }},
        {"link health log", health.logView(), health.seekNote(),
         [&](Where w, int64_t& at) {
             return healthRow(w == Where::kInside   ? "match.pcap"
                              : w == Where::kBefore ? "early.pcap"
                                                    : "late.pcap",
                              at);
         }},
        {"events", events.eventsTable(), events.seekNote(),
         [&](Where w, int64_t& at) {
             return eventRow(w == Where::kInside   ? "kick-off"
                             : w == Where::kBefore ? "before"
                                                   : "after",
                             at);
         }},
    };
    for (const List& list : lists) {
        for (const Where where : {Where::kInside, Where::kBefore, Where::kPast}) {
            for (const bool enter : {false, true}) {
                SCOPED_TRACE(std::string(list.name) + (enter ? ", Enter, " : ", click, ") +
                             (where == Where::kInside   ? "inside"
                              : where == Where::kBefore ? "before the start"
                                                        : "past the end"));
                Park();
                int64_t at = 0;
                const int row = list.find(where, at);
                ASSERT_GE(row, 0);
                list.note->clear();
                list.note->hide();
                QSignalSpy jumped(&playback(), &RecordingPlayback::jumped);
                const uint64_t jumps = playback().player()->status().jumps;
                Pick(list.view, row, enter);
                if (where == Where::kInside) {
                    EXPECT_TRUE(Landed(jumped, at));
                    EXPECT_TRUE(list.note->isHidden());
                    continue;
                }
                EXPECT_EQ(list.note->text(),
                          (where == Where::kBefore ? before : after)
                              .arg(When(at), file, When(where == Where::kBefore ? first : last)));
                EXPECT_FALSE(list.note->isHidden());
                EXPECT_EQ(playback().player()->status().jumps, jumps);
                EXPECT_FALSE(playback().player()->status().pending);
                EXPECT_EQ(playback().positionNs(), first + kS / 2);
            }
        }
    }

    // The Markers menu lists the marks of the shown kinds; the one inside seeks, those outside
    // say why in the status bar.
    QMenu* menu = window().transportBar()->markersButton()->menu();
    emit menu->aboutToShow();
    const auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text().endsWith(text)) return a;
        return nullptr;
    };
    for (const auto& [text, at] : {std::pair{"bookmark: kick-off", kTestStartNs + 3 * kS},
                                   std::pair{"bookmark: before", kTestStartNs - 10 * kS},
                                   std::pair{"warning: after", kTestStartNs + 60 * kS}}) {
        SCOPED_TRACE(text);
        Park();
        QAction* a = item(QString::fromUtf8(text));
        ASSERT_NE(a, nullptr);
        QSignalSpy jumped(&playback(), &RecordingPlayback::jumped);
        a->trigger();
        if (at >= first && at <= last) {
            EXPECT_TRUE(Landed(jumped, at));
            EXPECT_EQ(a->text(),
                      QString::fromStdString(PlaybackClockText(at - first)) + "  " + text);
        } else {
            EXPECT_EQ(
                window().statusBar()->currentMessage(),
                (at < first ? before : after).arg(When(at), file, When(at < first ? first : last)));
            EXPECT_EQ(playback().positionNs(), first + kS / 2);
        }
    }

    // Live again: a pick seeks nothing and the port stays open.
    dash->session.BackToLive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dash->session.openPort() == 1; }, kWaitMs));
    int64_t at = 0;
    const int row = alarmRow("match.pcap", at);
    ASSERT_GE(row, 0);
    Pick(alarms.logTable(), row, false);
    EXPECT_TRUE(alarms.seekNote()->isHidden());
    EXPECT_FALSE(playback().active());
    EXPECT_EQ(dash->session.openPort(), 1);
    EXPECT_EQ(events.eventsTable()->rowCount(), 0);
}

}  // namespace

namespace {

// A seek puts new entries at the top of the alarms log: the entry the user picked stays picked
// and current, lower down, instead of the row it had.
TEST_F(TimelineSeek, ThePickedLogEntryStaysPickedWhenEntriesComeAbove) {
    window().OnDisplayAlarms();
    QTableWidget& log = *window().alarmsWindow()->logTable();
    const int row = RowWhere(&log, 6, [](const QString& t) { return t.contains("early.pcap"); });
    ASSERT_GE(row, 0);
    const QString time = log.item(row, 0)->text();
    const QString kind = log.item(row, 1)->text();
    Pick(&log, row, false);
    ASSERT_EQ(log.currentRow(), row);
    const int rows = log.rowCount();

    // Out of the silence and into it again: the alarm ends and fires once more.
    Park();
    ASSERT_TRUE(SeekAndLand(playback().firstNs() + 7 * kS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.rowCount() >= rows + 2; }, kWaitMs));

    const int moved = row + log.rowCount() - rows;
    EXPECT_EQ(log.currentRow(), moved);
    const QModelIndexList selected = log.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), moved);
    EXPECT_EQ(log.item(moved, 0)->text(), time);
    EXPECT_EQ(log.item(moved, 1)->text(), kind);
    EXPECT_TRUE(log.item(moved, 6)->text().contains("early.pcap"));
}

}  // namespace

namespace {

// The kind boxes of View > Events: with one group's box checked the list shows that group's
// entries and nothing else; all checked, every entry again.
TEST_F(TimelineSeek, TheEventsListShowsTheKindsChecked) {
    window().action("events")->trigger();
    EventsWindow& events = *window().eventsWindow();
    QTableWidget& table = *events.eventsTable();
    const int all = table.rowCount();
    std::map<QString, int> perKind;
    for (int row = 0; row < all; ++row) ++perKind[table.item(row, 1)->text()];
    // The recording holds its start and end, the bookmark inside and its alarm.
    ASSERT_TRUE(perKind.count("start") && perKind.count("bookmark") && perKind.count("warning"))
        << all;

    const std::vector<QCheckBox*>& boxes = events.kindBoxes();
    ASSERT_EQ(boxes.size(), std::size(kMarkerGroups));
    for (std::size_t g = 0; g < boxes.size(); ++g) {
        SCOPED_TRACE(kMarkerGroups[g].name);
        for (std::size_t other = 0; other < boxes.size(); ++other)
            boxes[other]->setChecked(other == g);
        std::set<QString> texts;
        int expected = 0;
        for (int kind = 0; kind < kMarkerKindCount; ++kind) {
            if ((kMarkerGroups[g].kinds & MarkerBit(kind)) == 0) continue;
            texts.insert(MarkerKindText(kind));
            expected += perKind[MarkerKindText(kind)];
        }
        EXPECT_EQ(table.rowCount(), expected);
        for (int row = 0; row < table.rowCount(); ++row)
            EXPECT_TRUE(texts.count(table.item(row, 1)->text())) << row;
    }
    for (QCheckBox* box : boxes) box->setChecked(true);
    EXPECT_EQ(table.rowCount(), all);
    // Rows as high as the font's lines, not the style's tall default.
    EXPECT_LE(table.rowHeight(0), table.fontMetrics().height() + 6);
}

}  // namespace
