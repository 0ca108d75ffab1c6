// The plot window offscreen: a square wave drawn at the rows its two levels belong to, Pause
// holding the picture while packets go on arriving, the cursor read-out, the exports, label
// renames, the preference that reopens plots at the next start, and Display > Plot... in the
// dashboard reading the same numbers as the dashboard's own read-outs.
#include "ui/plot_window.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "base/diag.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "platform/prefs.h"
#include "platform/qt/menu_bar.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_window.h"
#include "ui/plot_signals.h"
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
    int Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(std::string(options.defaultExtension) + " " + path);
        path = m_path;
        return IDOK;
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

    ScriptedBoxes boxes{IDOK};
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
    choices.autoY = false;
    choices.yMin = 0;
    choices.yMax = 255;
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

    QTest::mouseClick(window->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(window->model().paused());
    EXPECT_EQ(window->pauseButton()->text(), QString("Resume"));
    const QImage held = window->view()->Picture();
    const uint64_t before = history.Count();
    Push(200, [](int i) { return static_cast<uint8_t>(255 - i); });
    window->Refresh();
    EXPECT_EQ(history.Count(), before + 200);
    EXPECT_EQ(window->view()->Picture(), held);

    QTest::mouseClick(window->pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(window->model().paused());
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
    now += kSecond;
    window->Refresh();
    EXPECT_EQ(Item(*window, "Analog 1"), nullptr);
    ASSERT_NE(Item(*window, "Arm angle"), nullptr);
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
    const QImage png(QString::fromStdString(pngPath));
    EXPECT_EQ(png.size(), window->view()->size() * window->view()->devicePixelRatio());
    std::filesystem::remove(pngPath);

    // A file that cannot be written says so and names it.
    EXPECT_FALSE(window->ExportCsv("/nonexistent-folder/x.csv"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(
        boxes.Shown()[0].text.starts_with("Failed exporting to \"/nonexistent-folder/x.csv\" -"))
        << boxes.Shown()[0].text;
}

// The preference "Plots" under the test process's configuration folder.
std::string StoredPlots() {
    std::string text;
    return PrefsGetText(PlotWindows::kPreference, &text) ? text : "(none)";
}

TEST(PlotWindows, OpenPlotsAndTheirChoicesComeBackAtTheNextStart) {
    ASSERT_EQ(PrefsSetText(PlotWindows::kPreference, ""), 1);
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
              "signals=40,32;window=300;layout=shared;y=auto|"
              "signals=;window=60;layout=stacked;y=auto");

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
        [] { return StoredPlots() == "signals=;window=60;layout=stacked;y=auto"; }, kWaitMs))
        << StoredPlots();
    PrefsSetText(PlotWindows::kPreference, "");
}

// Display > Plot... in the dashboard, fed as the reader feeds it.
class DashboardPlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(PrefsSetText(PlotWindows::kPreference, ""), 1);
        Make();
        ASSERT_TRUE(dlg->Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
        PrefsSetText(PlotWindows::kPreference, "");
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
    std::string Text(int id) const { return static_cast<Dialog&>(*dlg).GetDlgItemText(id); }

    ScriptedBoxes boxes{IDCANCEL};
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(DashboardPlotTest, CursorReadsWhatTheDashboardShows) {
    dlg->menuBar()->Action(ID_DISPLAY_UPDATE40)->trigger();
    dlg->menuBar()->Action(ID_DISPLAY_PLOT)->trigger();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(IDC_FIELD0) == "147"; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(IDC_FIELD0 + 8) == "49"; }, kWaitMs));
    EXPECT_TRUE(window.readout()->text().endsWith("   Analog 1: 147   Port 1 Y-axis: 49"))
        << window.readout()->text().toStdString();
}

TEST_F(DashboardPlotTest, PlotsOpenAtExitOpenAgainAtTheNextStart) {
    dlg->menuBar()->Action(ID_DISPLAY_PLOT)->trigger();
    Item(*dlg->plots().windows()[0], "Valid Rx")->setCheckState(Qt::Checked);
    dlg->DoExit();
    dash.reset();
    EXPECT_EQ(StoredPlots(), "signals=2;window=60;layout=stacked;y=auto");

    Make();
    ASSERT_TRUE(dlg->Create());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->plots().windows().size() == 1; }, kWaitMs));
    EXPECT_EQ(dlg->plots().windows()[0]->choices().signalIds, std::vector<int>{2});
}

}  // namespace
