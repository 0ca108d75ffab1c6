// The main window's plot windows: opens a new one (Display > Plot...), reopens at start-up
// those that were open when the program last ended, and keeps the per-user preference
// "Plots" (plot_choices.h) up to date as windows open, change and close. The main window only
// holds this object and hands it the history and a way to read label texts.
//
// Window's thread only. The owner widget and the history must outlive this object; the plot
// windows are children of the owner and are deleted with this object, which leaves the
// preference as it was, so they open again at the next start.
#pragma once

#include <QTimer>
#include <vector>

#include "session/user_preferences.h"
#include "ui/plot_window.h"

class PlotWindows {
  public:
    static constexpr const char* kPreference = preference::kPlots;

    PlotWindows(QWidget* owner, const PacketHistory& history, PlotWindow::LabelReader labels);
    ~PlotWindows();
    PlotWindows(const PlotWindows&) = delete;
    PlotWindows& operator=(const PlotWindows&) = delete;

    // Opens and shows a new window with the default choices.
    PlotWindow* Open();
    // Opens the windows the preference lists.
    void Restore();
    // A profile's plots in place of those open: the open windows take the choices in turn,
    // more open for the rest, and any left over close.
    void ShowChoices(const std::vector<PlotChoices>& plots);
    const std::vector<PlotWindow*>& windows() const { return m_windows; }
    // The clocks of every plot, open and to come (PlotWindow::SetClock, SetWallOffset).
    void SetClocks(PlotWindow::Clock now, PlotWindow::Clock wallOffset);
    // The alarm rules, for every window's thresholds, and each alarm that fires, for their
    // triggers.
    void SetAlarmRules(const std::vector<AlarmRule>& rules);
    void NoteAlarm(int64_t monotonicNs);

  private:
    PlotWindow* Add(const PlotChoices& choices);
    void Closed(PlotWindow* window);
    // Writes the preference soon, so a burst of changes costs one write.
    void SaveSoon() { m_save.start(); }
    void Save();

    QWidget* m_owner;
    const PacketHistory& m_history;
    PlotWindow::LabelReader m_labels;
    PlotWindow::Clock m_now;
    PlotWindow::Clock m_wallOffset;
    std::vector<PlotWindow*> m_windows;
    std::vector<AlarmRule> m_alarmRules;
    QTimer m_save;
};
