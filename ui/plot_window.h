// "Orvane Plot": a window that plots any of the dashboard's signals over time from the
// packet history, at the full packet rate whatever the display rate. The user picks signals
// from the list (under their current labels), the window length, stacked lanes or one shared
// axis, an automatic or fixed value range; Pause freezes the picture while the history goes
// on filling; the mouse over the plot reads the time and every signal's value; the visible
// range exports as PNG and as CSV.
//
// Owned by PlotWindows (plot_windows.h), a child window of the main window so that its modal
// run does not block it. Window's thread only. It reads the history on its own timer, at most
// once per 33 ms and no more often than the picture moves by a pixel; the history must
// outlive it.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/qt/file_dialog.h"
#include "ui/plot_choices.h"
#include "ui/plot_model.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class PlotView;

class PlotWindow : public QWidget {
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

    // Test seams: the clock, and where the export dialogs get their answer.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetFileDialogRunner(FileDialogRunner* runner);
    // Reads the history and repaints now, as the timer would.
    void Refresh();

    PlotView* view() const { return m_view; }
    const PlotModel& model() const { return m_model; }
    QListWidget* signalList() const { return m_list; }
    QPushButton* pauseButton() const { return m_pause; }
    QLabel* readout() const { return m_readout; }

    // The exports of the visible range; false (with an error box) when the file could not be
    // written.
    bool ExportPng(const std::string& path);
    bool ExportCsv(const std::string& path);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void ShowChoices();
    void ApplyChoices();
    void ChoiceChanged();
    void OnSignalToggled(QListWidgetItem* item);
    void OnPauseToggled(bool paused);
    void OnHover(std::optional<int64_t> timeNs);
    void OnExportPng();
    void OnExportCsv();
    void OnTick();
    void UpdateReadout();
    void RefreshNames(int64_t nowNs);
    void RestartTimer();
    QString SignalName(int id) const;

    LabelReader m_labels;
    Clock m_clock;
    PlotModel m_model;
    PlotChoices m_choices;
    std::map<int, int> m_colourSlot;  // plotted signal -> palette entry
    std::function<void()> m_onChange;
    std::function<void()> m_onClose;
    std::optional<int64_t> m_hoverBeforeEndNs;  // the mouse's time, counted from the view's end
    std::optional<int64_t> m_namesReadNs;       // when the label texts were last read
    bool m_showing = false;                     // ShowChoices is setting the controls

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_files = &m_qtFileDialog;

    QComboBox* m_window = nullptr;
    QComboBox* m_layout = nullptr;
    QComboBox* m_yMode = nullptr;
    QDoubleSpinBox* m_yMin = nullptr;
    QDoubleSpinBox* m_yMax = nullptr;
    QPushButton* m_pause = nullptr;
    QListWidget* m_list = nullptr;
    PlotView* m_view = nullptr;
    QLabel* m_readout = nullptr;
    QTimer m_tick;
};
