// The plot window offscreen: a square wave drawn at the rows its two levels belong to, Pause
// holding the picture while packets go on arriving, the wheel, a drag, the keys and Follow
// moving the view, each lane's own range and label room, the shared axis's legend above its
// lane, colours that stay with their signals, the list in the dashboard's order and its
// search, the cursor read-out, the statistics of the range shown and their copy, the
// exports, label renames, the preference that reopens plots
// at the next start, and Display > Plot... in the dashboard reading the same numbers as the
// dashboard's own read-outs.
#include "ui/plot_window.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "base/diag.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "settings/preferences.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_layout.h"
#include "ui/dashboard_window.h"
#include "ui/plot_signals.h"
#include "ui/plot_statistics_view.h"
#include "ui/plot_view.h"
#include "ui/plot_windows.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kPacketNs = 13'541'667;
constexpr int kAnalog1 = kLedCount;     // signal 32, byte 0
constexpr int kPort1Y = kLedCount + 8;  // signal 40, byte 18

std::vector<uint8_t> Packet(uint8_t sequence, uint8_t analog1, uint8_t port1Y = 0) {
    std::vector<uint8_t> p(kPacketSize, 0);
    p[0] = analog1;
    p[18] = port1Y;
    p[kSequence] = sequence;
    SealPacket(p.data());
    return p;
}

// Answers each file dialog with OK and a path of its own, and records the requests.
class ScriptedFiles : public FileDialogRunner {
  public:
    explicit ScriptedFiles(std::string path) : m_path(std::move(path)) {}
    bool Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(options.defaultExtension.toStdString() + " " + path);
        path = m_path;
        return true;
    }
    std::vector<std::string> requests;

  private:
    std::string m_path;
};

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("orvane-plot-test-" + std::to_string(getpid()) + "-" + name))
        .string();
}

QPushButton* Button(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// The mouse moving over the view. Sent to it straight, not through the screen, where another
// window may lie on top.
void Hover(QWidget& view, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

// The left button pressed at `from`, moved to `to` and let go there.
void Drag(QWidget& view, QPoint from, QPoint to) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// One notch of the wheel (negative: towards the user) at `at`.
void Wheel(QWidget& view, QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(view.mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(&view, &event);
}

QListWidgetItem* Item(PlotWindow& window, const QString& text) {
    const QList<QListWidgetItem*> found = window.signalList()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// A plot window over a history of its own, with a clock the test moves.
class PlotWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        labels.assign(kDefaultLabels, kDefaultLabels + kLabelCount);
        window = std::make_unique<PlotWindow>(
            history, [this](int label) { return labels[label]; }, nullptr);
        window->SetClock([this] { return now; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Packets one packet time apart from `now` on, analog 1 from `analog`; the clock ends at
    // the last one.
    void Push(int count, const std::function<uint8_t(int)>& analog) {
        for (int i = 0; i < count; ++i) {
            history.Push(Packet(m_sequence++, analog(i), static_cast<uint8_t>(i)).data(), now);
            if (i + 1 < count) now += kPacketNs;
        }
    }

    // The rows from `top` down to the lane's bottom where column `x` holds the trace's colour.
    static std::set<int> TraceRows(const QImage& image, const QRect& lane, int top, int x,
                                   QColor colour) {
        std::set<int> rows;
        for (int y = top; y < lane.bottom(); ++y) {
            if (image.pixelColor(x, y) == colour) rows.insert(y);
        }
        return rows;
    }

    ScriptedBoxes boxes{BoxAnswer::kAccept};
    PacketHistory history;
    std::vector<std::string> labels;
    int64_t now = 100 * kSecond;
    std::unique_ptr<PlotWindow> window;

  private:
    uint8_t m_sequence = 0;
};

TEST_F(PlotWindowTest, ASquareWaveShowsAsTwoLevelsAtTheirRows) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1};
    choices.windowSeconds = 5;
    choices.laneY = {{kAnalog1, {0, 255}}};
    window->SetChoices(choices);
    // Analog 1 at 50 and 200 by turns, a second each, over the whole 5 s window.
    const int perSecond = static_cast<int>(kSecond / kPacketNs);
    Push(5 * perSecond + 40, [&](int i) { return (i / perSecond) % 2 == 0 ? 50 : 200; });
    window->Refresh();

    PlotView& view = *window->view();
    const QImage image = view.Picture();
    const QRect lane = view.LaneRect(0);
    const QColor colour = view.traces().at(0).colour;
    // The value range maps top to bottom: 255 on the lane's top row, 0 on its bottom row.
    const auto rowOf = [&](double value) {
        return static_cast<int>(
            std::lround(lane.top() + (255 - value) / 255 * (lane.height() - 1)));
    };
    int low = 0, high = 0, other = 0;
    for (int x = lane.left() + 2; x < lane.right() - 1; ++x) {
        // Below the legend, which is written in the trace's colour.
        const std::set<int> rows = TraceRows(image, lane, rowOf(230), x, colour);
        if (rows == std::set<int>{rowOf(50)}) {
            ++low;
        } else if (rows == std::set<int>{rowOf(200)}) {
            ++high;
        } else {
            ++other;  // the upright edges, where the level changes
        }
    }
    const int width = lane.width();
    EXPECT_GT(low, width / 3);
    EXPECT_GT(high, width / 3);
    EXPECT_LE(other, 5 * 3) << "five level changes, each a few columns wide";
}

TEST_F(PlotWindowTest, PauseHoldsThePictureWhilePacketsGoOnArriving) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1, kPort1Y};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    Push(400, [](int i) { return static_cast<uint8_t>(i); });
    window->Refresh();

    EXPECT_EQ(window->followButton()->text(), QString("&Pause"));
    QTest::mouseClick(window->followButton(), Qt::LeftButton);
    ASSERT_FALSE(window->model().following());
    EXPECT_EQ(window->followButton()->text(), QString("&Follow"));
    const QImage held = window->view()->Picture();
    const uint64_t before = history.Count();
    Push(200, [](int i) { return static_cast<uint8_t>(255 - i); });
    window->Refresh();
    EXPECT_EQ(history.Count(), before + 200);
    EXPECT_EQ(window->view()->Picture(), held);

    QTest::mouseClick(window->followButton(), Qt::LeftButton);
    EXPECT_TRUE(window->model().following());
    EXPECT_EQ(window->followButton()->text(), QString("&Pause"));
    EXPECT_NE(window->view()->Picture(), held);
    EXPECT_EQ(window->model().view().back().timeNs, now);
}

TEST_F(PlotWindowTest, CursorReadsTheTimeAndEveryValueOfThePacketUnderIt) {
    PlotChoices choices;
    choices.signalIds = {kPort1Y, kAnalog1, kPlotBattery};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    Push(300, [](int i) { return static_cast<uint8_t>(i % 256); });
    window->Refresh();
    EXPECT_EQ(window->readout()->text(), QString("Point at the plot to read values."));

    // Two seconds before the end, to the pixel (7.8 ms here).
    PlotView& view = *window->view();
    const QPoint at(static_cast<int>(view.XOf(now - 2 * kSecond)), view.LaneRect(0).center().y());
    Hover(view, at);
    const QString text = window->readout()->text();
    const PlotModel& model = window->model();
    const PacketHistory::Entry* entry =
        model.EntryAt(model.viewStartNs() + (at.x() - view.LaneRect(0).left()) *
                                                (model.viewEndNs() - model.viewStartNs()) /
                                                (view.LaneRect(0).width() - 1));
    ASSERT_NE(entry, nullptr);
    const int index = entry->packet[0];
    EXPECT_NEAR(index, 299 - 2.0 * kSecond / kPacketNs, 1.5);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "(%.3f s)   Port 1 Y-axis: %d   Analog 1: %d   Battery Voltage (V): 0.4",
                  (entry->timeNs - now) / 1e9, index, index);
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString() << "\n" << expected;
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ").match(text).hasMatch())
        << text.toStdString();

    // Leaving the plot clears the cursor.
    Hover(view, QPoint(2, 2));
    EXPECT_EQ(window->readout()->text(), QString("Point at the plot to read values."));
}

TEST_F(PlotWindowTest, ListAndLegendFollowRenamedLabels) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1};
    window->SetChoices(choices);
    window->Refresh();
    ASSERT_NE(Item(*window, "Analog 1"), nullptr);
    EXPECT_EQ(window->view()->traces().at(0).name, QString("Analog 1"));
    ASSERT_NE(Item(*window, "Battery Voltage (V)"), nullptr);
    EXPECT_EQ(window->signalList()->count(), kPlotSignalCount);

    labels[kAnalog1] = "Arm angle";
    // Within a second of the rename, on the window's own timer or a refresh of its own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window->Refresh();
            return Item(*window, "Arm angle") != nullptr;
        },
        kWaitMs));
    EXPECT_EQ(Item(*window, "Analog 1"), nullptr);
    EXPECT_EQ(Item(*window, "Arm angle")->checkState(), Qt::Checked);
    EXPECT_EQ(window->view()->traces().at(0).name, QString("Arm angle"));
}

TEST_F(PlotWindowTest, ExportsTheVisibleRangeAsCsvAndPng) {
    PlotChoices choices;
    choices.signalIds = {kPort1Y, kAnalog1};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    Push(1000, [](int i) { return static_cast<uint8_t>(i); });  // 13.5 s: more than the window
    window->Refresh();
    const std::size_t visible = window->model().view().size();
    ASSERT_LT(visible, 1000u);

    const std::string csvPath = TempPath("export.csv");
    ScriptedFiles csvFiles(csvPath);
    window->SetFileDialogRunner(&csvFiles);
    QTest::mouseClick(Button(window.get(), "Export CSV..."), Qt::LeftButton);
    EXPECT_EQ(csvFiles.requests, std::vector<std::string>{"csv orvane-plot.csv"});
    std::ifstream csv(csvPath);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(csv, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), visible + 1);
    EXPECT_EQ(lines[0], "time,utc,sequence,Analog 1,Port 1 Y-axis");
    const int firstIndex = 1000 - static_cast<int>(visible);
    EXPECT_TRUE(lines[1].starts_with("0.000000000,")) << lines[1];
    const std::string firstTail = "," + std::to_string(firstIndex & 0xFF) + "," +
                                  std::to_string(firstIndex & 0xFF) + "," +
                                  std::to_string(firstIndex & 0xFF);
    EXPECT_TRUE(lines[1].ends_with(firstTail)) << lines[1];
    EXPECT_TRUE(lines.back().ends_with(",231,231,231")) << lines.back();  // packet 999
    std::filesystem::remove(csvPath);

    const std::string pngPath = TempPath("export.png");
    ScriptedFiles pngFiles(pngPath);
    window->SetFileDialogRunner(&pngFiles);
    QTest::mouseClick(Button(window.get(), "Export PNG..."), Qt::LeftButton);
    // The picture under a title line, which is written in light text.
    const QImage png(QString::fromStdString(pngPath));
    const QImage plot = window->view()->Picture();
    ASSERT_EQ(png.width(), plot.width());
    const int titleHeight = png.height() - plot.height();
    ASSERT_GT(titleHeight, 10);
    EXPECT_EQ(png.copy(0, titleHeight, plot.width(), plot.height()).convertToFormat(plot.format()),
              plot);
    int lit = 0;
    for (int y = 0; y < titleHeight; ++y) {
        for (int x = 0; x < png.width(); ++x) lit += qGray(png.pixel(x, y)) > 128;
    }
    EXPECT_GT(lit, 100) << "signal names and the time span";
    std::filesystem::remove(pngPath);

    // A file that cannot be written says so and names it.
    EXPECT_FALSE(window->ExportCsv("/nonexistent-folder/x.csv"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(
        boxes.Shown()[0].text.starts_with("Failed exporting to \"/nonexistent-folder/x.csv\" -"))
        << boxes.Shown()[0].text;
}

TEST_F(PlotWindowTest, WheelZoomsAroundThePointerDragPansAndFollowReturns) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1};
    choices.windowSeconds = 10;
    window->SetChoices(choices);
    const int64_t first = now;
    Push(3000, [](int i) { return static_cast<uint8_t>(i); });  // 40.6 s
    window->Refresh();
    PlotView& view = *window->view();
    const PlotModel& model = window->model();
    const QRect lane = view.LaneRect(0);
    ASSERT_EQ(model.viewSpanNs(), 10 * kSecond);

    // A notch towards the screen zooms in; the time under the pointer stays under it.
    const QPoint at(static_cast<int>(view.XOf(now - 3 * kSecond)), lane.center().y());
    const int64_t underPointer = view.TimeAt(at.x());
    Wheel(view, at, 1);
    EXPECT_FALSE(model.following());
    EXPECT_EQ(window->followButton()->text(), QString("&Follow"));
    EXPECT_NEAR(model.viewSpanNs(), 8 * kSecond, 1);
    EXPECT_NEAR(view.TimeAt(at.x()), underPointer, model.viewSpanNs() / lane.width());
    Wheel(view, at, -2);  // and out again, past where it began
    EXPECT_NEAR(model.viewSpanNs(), 12.5 * kSecond, 1);

    // A drag to the right shows what came before, by as much time as the pointer moved over.
    const int64_t endBefore = model.viewEndNs();
    const double perPixel = static_cast<double>(model.viewSpanNs()) / (lane.width() - 1);
    Drag(view, lane.center(), lane.center() + QPoint(200, 0));
    EXPECT_NEAR(static_cast<double>(endBefore - model.viewEndNs()), 200 * perPixel, perPixel);
    // As far back as the history goes, and no further: four drags across the lane would go
    // 50 s back.
    for (int i = 0; i < 4; ++i) {
        Drag(view, QPoint(lane.left() + 5, lane.center().y()),
             QPoint(lane.right(), lane.center().y()));
    }
    EXPECT_EQ(model.viewStartNs(), first);
    EXPECT_EQ(model.view().front().timeNs, first);

    // Frozen, packets go on arriving and the view stays; Follow shows them at the window length.
    const TimeRange frozen{model.viewStartNs(), model.viewEndNs()};
    Push(100, [](int) { return 7; });
    window->Refresh();
    EXPECT_EQ((TimeRange{model.viewStartNs(), model.viewEndNs()}), frozen);
    QTest::mouseClick(window->followButton(), Qt::LeftButton);
    EXPECT_TRUE(model.following());
    EXPECT_EQ(model.viewEndNs(), now);
    EXPECT_EQ(model.viewSpanNs(), 10 * kSecond);
    EXPECT_EQ(window->followButton()->text(), QString("&Pause"));
}

TEST_F(PlotWindowTest, KeysMoveTheViewAndTheClockIsItsOnlyNow) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    const int64_t first = now;
    Push(1500, [](int i) { return static_cast<uint8_t>(i); });
    window->Refresh();
    PlotView& view = *window->view();
    const PlotModel& model = window->model();

    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(model.following());
    EXPECT_EQ(model.viewEndNs(), now - kSecond / 2);
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_EQ(model.viewSpanNs(), 4 * kSecond);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(model.viewStartNs(), first);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(model.following());
    EXPECT_EQ(model.viewEndNs(), now);

    // A clock that stands still (a paused player) holds the view; one that goes back (a seek)
    // shows the window ending there, following or frozen.
    const QImage still = view.Picture();
    window->Refresh();
    EXPECT_EQ(view.Picture(), still);
    now -= 7 * kSecond;
    window->Refresh();
    EXPECT_EQ(model.viewEndNs(), now);
    EXPECT_LE(model.view().back().timeNs, now);
    EXPECT_GT(model.view().back().timeNs, now - kPacketNs);
    QTest::keyClick(&view, Qt::Key_Left);
    now -= 2 * kSecond;
    window->Refresh();
    EXPECT_FALSE(model.following());
    EXPECT_EQ(model.viewEndNs(), now);
    EXPECT_LE(model.view().back().timeNs, now);
}

TEST_F(PlotWindowTest, StatisticsFollowTheRangeShownAndCopyAsText) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1, kPort1Y};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    // Analog 1 at 50 for 6 s, then at 200 for 6 s; Port 1 Y counts the packets.
    Push(886, [](int i) { return int64_t{i} * kPacketNs < 6 * kSecond ? 50 : 200; });
    window->Refresh();
    const QTableWidget* table = window->statistics()->table();
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        return cells;
    };
    ASSERT_EQ(table->rowCount(), 2);
    // Following: the last 5 s, all at 200.
    EXPECT_EQ(row(0), (QStringList{"Analog 1", "200", "200", "200.0", ""}));
    // Home: the first 5 s, all at 50; the view moved, and so did the figures.
    QTest::keyClick(window->view(), Qt::Key_Home);
    EXPECT_EQ(row(0), (QStringList{"Analog 1", "50", "50", "50.0", ""}));
    // A wider view takes in both levels.
    QTest::keyClick(window->view(), Qt::Key_Minus);
    QTest::keyClick(window->view(), Qt::Key_Minus);
    EXPECT_EQ(row(0)[1], "50");
    EXPECT_EQ(row(0)[2], "200");
    int lowest = 255, highest = 0;
    for (const PacketHistory::Entry& e : window->model().view()) {
        lowest = std::min<int>(lowest, e.packet[18]);
        highest = std::max<int>(highest, e.packet[18]);
    }
    EXPECT_EQ(row(1)[1].toInt(), lowest);
    EXPECT_EQ(row(1)[2].toInt(), highest);

    // Copy Statistics puts the range, a header and a line per signal on the clipboard.
    window->statistics()->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, window->statistics()->text());
    const QStringList lines = copied.split('\n');
    ASSERT_EQ(lines.size(), 5);  // range, header, two lanes, and the last line's end
    EXPECT_TRUE(lines[0].contains(" to ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Signal\tMin\tMax\tMean\tTime on");
    EXPECT_EQ(lines[2], "Analog 1\t50\t200\t" + row(0)[3] + "\t");
}

TEST_F(PlotWindowTest, EachLaneHasItsOwnRangeAndKeepsItsLabelsToItself) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1, 2};  // Valid Rx, an LED
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    Push(400, [](int i) { return static_cast<uint8_t>(i % 200); });
    window->Refresh();
    PlotView& view = *window->view();

    // Analog 1's lane, fixed as a user would set it: Fixed starts at every value it can take.
    window->laneChoice()->setCurrentIndex(window->laneChoice()->findText("Analog 1"));
    window->rangeMode()->setCurrentIndex(1);
    EXPECT_EQ(window->rangeMin()->value(), 0);
    EXPECT_EQ(window->rangeMax()->value(), 255);
    window->rangeMax()->setValue(100);
    EXPECT_EQ(window->choices().laneY, (std::map<int, ValueAxis>{{kAnalog1, {0, 100}}}));
    view.Picture();
    EXPECT_EQ(view.LaneAxis(0), (ValueAxis{0, 100}));
    EXPECT_EQ(view.LaneAxis(1), AutoValueAxis(true, 0, 1)) << "the LED keeps its 0..1";

    // A click in the LED's lane puts the controls on it: automatic.
    Drag(view, view.LaneRect(1).center(), view.LaneRect(1).center());  // a click
    EXPECT_EQ(window->laneChoice()->currentText(), QString("Valid Rx"));
    EXPECT_EQ(window->rangeMode()->currentIndex(), 0);
    EXPECT_FALSE(window->rangeMin()->isEnabled());

    // Both lanes fixed, so their ends sit on the lanes' edges. The value labels stay inside
    // their lanes: nothing is written in the margin beside the gap between the two, where the
    // lower lane's top label used to meet the upper one's bottom label.
    window->rangeMode()->setCurrentIndex(1);
    EXPECT_EQ(window->choices().laneY,
              (std::map<int, ValueAxis>{{kAnalog1, {0, 100}}, {2, {0, 1}}}));
    const QImage fixed = view.Picture();
    const QRect upper = view.LaneRect(0);
    const QRect lower = view.LaneRect(1);
    ASSERT_LT(upper.bottom() + 1, lower.top());
    for (int y = upper.bottom() + 1; y < lower.top(); ++y) {
        for (int x = 0; x < upper.left() - 1; ++x)
            ASSERT_EQ(qGray(fixed.pixel(x, y)), 0) << x << "," << y;
    }
    // Yet both ends are labelled, beside their lanes.
    const auto written = [&](int top, int bottom) {
        int lit = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < upper.left() - 1; ++x) lit += qGray(fixed.pixel(x, y)) > 64;
        }
        return lit;
    };
    EXPECT_GT(written(upper.bottom() - 12, upper.bottom()), 0);
    EXPECT_GT(written(lower.top(), lower.top() + 12), 0);
}

TEST_F(PlotWindowTest, ColoursStayWithTheirSignalsAndTheSharedLegendHasItsOwnRoom) {
    PlotChoices choices;
    choices.signalIds = {kAnalog1, kPort1Y};
    choices.windowSeconds = 5;
    window->SetChoices(choices);
    const auto colourOf = [&](int id) {
        for (const PlotView::Trace& trace : window->view()->traces()) {
            if (trace.id == id) return trace.colour;
        }
        return QColor();
    };
    const QColor analog = colourOf(kAnalog1);
    const QColor port = colourOf(kPort1Y);
    EXPECT_NE(analog, port);
    // Whatever is ticked before or after them, or taken away.
    Item(*window, "Analog 1")->setCheckState(Qt::Unchecked);
    Item(*window, "Valid Rx")->setCheckState(Qt::Checked);
    Item(*window, "Analog 1")->setCheckState(Qt::Checked);
    EXPECT_EQ(colourOf(kAnalog1), analog);
    EXPECT_EQ(colourOf(kPort1Y), port);
    EXPECT_NE(colourOf(2), analog);

    // One shared axis: the legend in rows of its own above the lane, never over a line.
    window->findChildren<QComboBox*>().at(1)->setCurrentIndex(1);
    Push(400, [](int i) { return static_cast<uint8_t>(i % 256); });
    window->Refresh();
    PlotView& view = *window->view();
    const QImage image = view.Picture();
    const QRect lane = view.LaneRect(0);
    const std::vector<QRect>& legend = view.LegendRects();
    ASSERT_EQ(legend.size(), 3u);
    for (std::size_t i = 0; i < legend.size(); ++i) {
        EXPECT_LT(legend[i].bottom(), lane.top()) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(legend[i].intersects(legend[j]));
    }
    // The lane itself holds the lines and nothing of the legend: Analog 1's colour reaches
    // its top rows, where the sawtooth peaks.
    int peaks = 0;
    for (int x = lane.left() + 1; x < lane.right(); ++x) {
        for (int y = lane.top(); y < lane.top() + lane.height() / 8; ++y)
            peaks += image.pixelColor(x, y) == analog;
    }
    EXPECT_GT(peaks, 5);
}

TEST_F(PlotWindowTest, SignalsListInDashboardOrderAndTheSearchNarrowsIt) {
    QListWidget& list = *window->signalList();
    ASSERT_EQ(list.count(), kPlotSignalCount);
    for (int row = 0; row < list.count(); ++row)
        EXPECT_EQ(list.item(row)->data(Qt::UserRole).toInt(), kDashboardOrder[row]) << row;
    EXPECT_EQ(list.item(0)->text(), QString("Valid Rx"));
    EXPECT_EQ(list.item(list.count() - 1)->text(), QString("Battery Voltage (V)"));

    const auto shown = [&] {
        std::vector<std::string> names;
        for (int row = 0; row < list.count(); ++row) {
            if (!list.item(row)->isHidden()) names.push_back(list.item(row)->text().toStdString());
        }
        return names;
    };
    QTest::keyClicks(window->searchField(), "PORT 1");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Port 1 Y-axis", "Port 1 Wheel"}));
    // The search reads the labels as they are now, and the names they had before.
    labels[kLedCount + 12] = "Lift motor";  // Port 1 Wheel
    labels[kAnalog1] = "Port 1 current";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window->Refresh();
            return Item(*window, "Lift motor") != nullptr;
        },
        kWaitMs));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Port 1 current", "Port 1 Y-axis", "Lift motor"}));
    window->searchField()->clear();
    labels[kLedCount + 1] = "Arm angle";  // Analog 2
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window->Refresh();
            return Item(*window, "Arm angle") != nullptr;
        },
        kWaitMs));
    QTest::keyClicks(window->searchField(), "analog 2");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Arm angle"}));
    window->searchField()->clear();
    EXPECT_EQ(shown().size(), static_cast<std::size_t>(kPlotSignalCount));
}

TEST_F(PlotWindowTest, TheSignalListTakesTheHeightItHas) {
    QListWidget& list = *window->signalList();
    const auto bottom = [&](QWidget* widget) {
        return widget->mapTo(window.get(), QPoint(0, widget->height())).y();
    };
    // Beside the plot and the row of its controls, down to their bottom; two thirds of the
    // signals at the window's first size, and every pixel the window grows by.
    EXPECT_GE(bottom(&list), bottom(window->view()));
    EXPECT_GE(list.viewport()->height() / list.sizeHintForRow(0), kPlotSignalCount * 2 / 3);
    const int before = list.height();
    window->resize(window->width(), window->height() + 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.height() == before + 200; }, kWaitMs))
        << list.height() << " from " << before;
}

// The list's order is the picture's: the LED panels left to right (ROBOT CONTROLLER, ROBOT
// FEEDBACK, ROBOT DIGITAL INPUT), then the read-out panels, each top to bottom as the layout
// places them, then the boxes under them left to right.
TEST(PlotSignalOrder, ReadsLikeTheDashboardPicture) {
    struct Place {
        int group, x, y, id;
        bool operator<(const Place& o) const {
            return std::tie(group, x, y) < std::tie(o.group, o.x, o.y);
        }
    };
    std::vector<Place> places;
    for (int n = 0; n < kLedCount; ++n)
        places.push_back({0, layout::Lamp(n).x(), layout::Lamp(n).y(), n});
    for (int k = 0; k < kAnalogCount; ++k)
        places.push_back({1, layout::Readout(k).x(), layout::Readout(k).y(), kLedCount + k});
    places.push_back({2, layout::Readout(kReadoutVoltage).x(), 0, kPlotBattery});
    places.push_back({2, layout::Readout(kReadoutTeam).x(), 0, kPlotTeam});
    places.push_back({2, layout::Readout(kReadoutChannel).x(), 0, kPlotChannel});
    std::sort(places.begin(), places.end());
    ASSERT_EQ(places.size(), static_cast<std::size_t>(kPlotSignalCount));
    for (int i = 0; i < kPlotSignalCount; ++i) EXPECT_EQ(kDashboardOrder[i], places[i].id) << i;
}

// The preference "Plots" under the test process's configuration folder.
std::string StoredPlots() {
    std::string text;
    return TextPreference(PlotWindows::kPreference).value_or("(none)");
}

TEST(PlotWindows, OpenPlotsAndTheirChoicesComeBackAtTheNextStart) {
    ASSERT_TRUE(SetTextPreference(PlotWindows::kPreference, ""));
    QWidget owner;
    PacketHistory history;
    const auto labels = [](int label) { return std::string(kDefaultLabels[label]); };
    {
        PlotWindows plots(&owner, history, labels);
        PlotWindow* window = plots.Open();
        EXPECT_EQ(window->windowTitle(), QString("Orvane Plot"));
        // As a user would: two signals, then a 5-minute window and one shared axis.
        Item(*window, "Port 1 Y-axis")->setCheckState(Qt::Checked);
        Item(*window, "Analog 1")->setCheckState(Qt::Checked);
        window->findChildren<QComboBox*>().at(0)->setCurrentIndex(5);
        window->findChildren<QComboBox*>().at(1)->setCurrentIndex(1);
        EXPECT_EQ(plots.Open()->choices(), PlotChoices{});
    }
    EXPECT_EQ(StoredPlots(),
              "signals=40,32;window=300;layout=shared;y=auto;lanes=|"
              "signals=;window=60;layout=stacked;y=auto;lanes=");

    PlotWindows plots(&owner, history, labels);
    plots.Restore();
    ASSERT_EQ(plots.windows().size(), 2u);
    PlotWindow* first = plots.windows()[0];
    EXPECT_EQ(first->choices().signalIds, (std::vector<int>{kPort1Y, kAnalog1}));
    EXPECT_EQ(first->choices().windowSeconds, 300);
    EXPECT_FALSE(first->choices().stacked);
    EXPECT_EQ(Item(*first, "Analog 1")->checkState(), Qt::Checked);
    EXPECT_TRUE(first->isVisible());

    // A plot the user closes does not come back.
    first->close();
    EXPECT_EQ(plots.windows().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return StoredPlots() == "signals=;window=60;layout=stacked;y=auto;lanes="; }, kWaitMs))
        << StoredPlots();
    SetTextPreference(PlotWindows::kPreference, "");
}

// Display > Plot... in the dashboard, fed as the reader feeds it.
class DashboardPlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SetTextPreference(PlotWindows::kPreference, ""));
        Make();
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
        SetTextPreference(PlotWindows::kPreference, "");
    }
    void Make() {
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
    }
    // Packets through the link on a thread of its own, as the reader does, stamped with
    // the time of their "read".
    void Feed(int count) {
        std::atomic<bool> done{false};
        std::thread reader([&] {
            for (int i = 0; i < count; ++i) {
                const std::vector<uint8_t> p =
                    Packet(m_sequence++, static_cast<uint8_t>(3 * i), static_cast<uint8_t>(i));
                timespec t;
                clock_gettime(CLOCK_MONOTONIC, &t);
                dash->session.link().SetReceiveTime(int64_t{t.tv_sec} * kSecond + t.tv_nsec);
                dash->session.link().RxProcessPacket(p.data(), kPacketSize);
            }
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
        reader.join();
    }
    std::string Text(int readout) const {
        return dlg->picture()->readoutText(readout).toStdString();
    }

    ScriptedBoxes boxes{BoxAnswer::kReject};
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(DashboardPlotTest, CursorReadsWhatTheDashboardShows) {
    dlg->action("update40")->trigger();
    dlg->action("plot")->trigger();
    ASSERT_EQ(dlg->plots().windows().size(), 1u);
    PlotWindow& window = *dlg->plots().windows()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QString("Orvane Plot"));
    Item(window, "Analog 1")->setCheckState(Qt::Checked);
    Item(window, "Port 1 Y-axis")->setCheckState(Qt::Checked);

    Feed(50);
    window.Refresh();
    ASSERT_EQ(window.model().view().size(), 50u);
    // The last packet, under the cursor: the values the dashboard's read-outs show now.
    PlotView& view = *window.view();
    const int64_t last = window.model().view().back().timeNs;
    Hover(view, QPoint(view.LaneRect(0).right(), view.LaneRect(0).center().y()));
    ASSERT_EQ(window.model().EntryAt(window.model().viewEndNs())->timeNs, last);
    // The read-outs take their texts in the next paced paint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(0) == "147"; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(8) == "49"; }, kWaitMs));
    EXPECT_TRUE(window.readout()->text().endsWith("   Analog 1: 147   Port 1 Y-axis: 49"))
        << window.readout()->text().toStdString();
}

TEST_F(DashboardPlotTest, PlotsOpenAtExitOpenAgainAtTheNextStart) {
    dlg->action("plot")->trigger();
    Item(*dlg->plots().windows()[0], "Valid Rx")->setCheckState(Qt::Checked);
    dlg->DoExit();
    dash.reset();
    EXPECT_EQ(StoredPlots(), "signals=2;window=60;layout=stacked;y=auto;lanes=");

    Make();
    dlg->Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->plots().windows().size() == 1; }, kWaitMs));
    EXPECT_EQ(dlg->plots().windows()[0]->choices().signalIds, std::vector<int>{2});
}

}  // namespace
