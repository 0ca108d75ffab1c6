// "Orvane Plot": a window that plots any of the dashboard's signals over time from the
// packet history, at the full packet rate whatever the display rate. The user picks signals
// from the list (in the dashboard's order, under their current labels, narrowed by a search
// field), the window length, stacked lanes or one shared axis, and each lane's value range,
// automatic or fixed. The view follows the stream until the user pauses, zooms (mouse wheel)
// or pans (drag) it, and follows again on Follow; the mouse over the plot reads the time and
// every signal's value; the visible range exports as PNG (with a title line) and as CSV.
// Under the plot, each signal's minimum, maximum and mean over the range shown (and a lamp's
// time on) follow the view as it moves, and copy as text (plot_statistics_view.h).
// The alarm rules' thresholds show as dashed lines on their signals' lanes, and a trigger
// (plot_trigger.h: a signal rising or falling through a level, or any alarm) freezes the view
// on its event, marked, until Re-arm.
//
// Owned by PlotWindows (plot_windows.h), a child window of the main window so that its modal
// run does not block it. Window's thread only. It reads the history on its own timer, at most
// once per 33 ms and no more often than the picture moves by a pixel; the history must
// outlive it. Its "now" comes from one place, the clock (SetClock): live, the history's
// monotonic clock; a player's position in a recording otherwise. A clock that stands still
// holds the view where it is; one that goes back (a seek) brings it to the new position.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "alarms/alarm_rule.h"
#include "platform/qt/file_dialog.h"
#include "ui/plot_choices.h"
#include "ui/plot_model.h"
#include "ui/plot_thresholds.h"
#include "ui/plot_trigger.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class PlotStatisticsView;
class PlotView;

class PlotWindow : public QWidget {
    Q_OBJECT

  public:
    // The current text of label k (0..44), read when the list and the legend are drawn.
    using LabelReader = std::function<std::string(int label)>;
    // The history's clock (CLOCK_MONOTONIC) in nanoseconds.
    using Clock = std::function<int64_t()>;

    PlotWindow(const PacketHistory& history, LabelReader labels, QWidget* parent);
    ~PlotWindow() override;

    void SetChoices(const PlotChoices& choices);
    const PlotChoices& choices() const { return m_choices; }
    // Called after the user changed a choice, and when the window is closed.
    void SetChangeHandler(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    void SetCloseHandler(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    // Where "now" comes from (by default the history's monotonic clock), and where the export
    // dialogs get their answer.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // What turns a history time into UTC (by default RealtimeOffsetNs; 0 for a recording,
    // whose history holds its UTC times), for the time of day on the axis and the exports.
    void SetWallOffset(Clock offset);
    void SetFileDialogRunner(FileDialogRunner* runner);
    // Reads the history and repaints now, as the timer would.
    void Refresh();

    // The alarm rules, whose thresholds the lanes draw.
    void SetAlarmRules(const std::vector<AlarmRule>& rules);
    // An alarm fired at `monotonicNs` (the history's clock): a trigger on alarms fires.
    void NoteAlarm(int64_t monotonicNs);
    const PlotTrigger& trigger() const { return m_trigger; }
    // Re-arm: the trigger waits for the next event and the view follows again.
    void Rearm();

    PlotView* view() const { return m_view; }
    const PlotModel& model() const { return m_model; }
    QListWidget* signalList() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    // "Pause" while following, "Follow" once frozen.
    QPushButton* followButton() const { return m_follow; }
    // The lane whose range the Y range controls set, and those controls.
    QComboBox* laneChoice() const { return m_lane; }
    QComboBox* rangeMode() const { return m_yMode; }
    QDoubleSpinBox* rangeMin() const { return m_yMin; }
    QDoubleSpinBox* rangeMax() const { return m_yMax; }
    QLabel* readout() const { return m_readout; }
    PlotStatisticsView* statistics() const { return m_statistics; }
    // The trigger's controls.
    QComboBox* triggerSource() const { return m_triggerSource; }
    QComboBox* triggerSignal() const { return m_triggerSignal; }
    QDoubleSpinBox* triggerLevel() const { return m_triggerLevel; }
    QComboBox* triggerMode() const { return m_triggerMode; }
    QSpinBox* preTrigger() const { return m_preTrigger; }
    QPushButton* rearmButton() const { return m_rearm; }
    QLabel* triggerState() const { return m_triggerState; }

    // The exports of the visible range; false (with an error box) when the file could not be
    // written.
    bool ExportPng(const std::string& path);
    bool ExportCsv(const std::string& path);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    QWidget* BuildTriggerControls();
    void ShowTrigger();
    void OnTriggerEdited();
    // New packets through the trigger, and the trigger's clock.
    void ScanTrigger();
    void TriggerFired();
    void ShowTriggerState();
    int64_t TriggerSpanNs() const;
    void ShowChoices();
    // Puts the range of the lane the controls are on into them.
    void ShowLaneRange();
    void ApplyChoices();
    void ChoiceChanged();
    void OnSignalToggled(QListWidgetItem* item);
    void OnFollowClicked();
    void OnRangeModeChosen(int index);
    void OnRangeEdited();
    void OnLanePicked(int lane);
    void OnHover(std::optional<double> x);
    void Navigated();
    void OnExportPng();
    void OnExportCsv();
    void UpdateReadout();
    // The statistics of the range shown, after the view or the names changed.
    void ShowStatistics();
    void UpdateFollowButton();
    void FilterList();
    void RefreshNames();
    void RestartTimer();
    QString SignalName(int id) const;
    // The signal whose lane the Y range controls set; -1 for the shared axis.
    int LaneSignal() const;
    // The range the controls show for that lane: fixed, or none.
    std::optional<ValueAxis> LaneRange() const;

    LabelReader m_labels;
    Clock m_clock;
    Clock m_wallOffset;
    const PacketHistory& m_history;
    PlotModel m_model;
    PlotTrigger m_trigger;
    uint64_t m_triggerScanned = 0;  // packets of the history the trigger has seen
    std::vector<PlotThreshold> m_thresholds;
    PlotChoices m_choices;
    std::function<void()> m_onChange;
    std::function<void()> m_onClose;
    std::optional<double> m_hoverX;  // the column under the mouse
    QElapsedTimer m_namesRead;       // since the label texts were last read
    bool m_showing = false;          // ShowChoices is setting the controls

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_files = &m_qtFileDialog;

    QComboBox* m_window = nullptr;
    QComboBox* m_layout = nullptr;
    QComboBox* m_lane = nullptr;
    QComboBox* m_yMode = nullptr;
    QDoubleSpinBox* m_yMin = nullptr;
    QDoubleSpinBox* m_yMax = nullptr;
    QPushButton* m_follow = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    PlotView* m_view = nullptr;
    QLabel* m_readout = nullptr;
    PlotStatisticsView* m_statistics = nullptr;
    QComboBox* m_triggerSource = nullptr;
    QComboBox* m_triggerSignal = nullptr;
    QDoubleSpinBox* m_triggerLevel = nullptr;
    QComboBox* m_triggerMode = nullptr;
    QSpinBox* m_preTrigger = nullptr;
    QPushButton* m_rearm = nullptr;
    QLabel* m_triggerState = nullptr;
    QTimer m_tick;
};
