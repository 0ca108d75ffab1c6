#include "ui/plot_windows.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/diag.h"
#include "session/user_preferences.h"

namespace {

// Every SaveSoon restarts this wait: changes at 0 and 300 ms give one write at about 800 ms.
constexpr int kSaveDelayMs = 500;

}  // namespace

PlotWindows::PlotWindows(QWidget* owner, const PacketHistory& history,
                         PlotWindow::LabelReader labels)
    : m_owner(owner), m_history(history), m_labels(std::move(labels)) {
    m_save.setSingleShot(true);
    m_save.setInterval(kSaveDelayMs);
    QObject::connect(&m_save, &QTimer::timeout, [this] { Save(); });
}

PlotWindows::~PlotWindows() {
    // A pending write must run before the deletes, because Save reads the choices from the live
    // windows.
    if (m_save.isActive()) Save();
    for (PlotWindow* window : m_windows) delete window;
}

PlotWindow* PlotWindows::Open() {
    PlotWindow* window = Add(PlotChoices{});
    SaveSoon();
    return window;
}

void PlotWindows::Restore() {
    const std::optional<std::string> text = TextPreference(kPreference);
    if (!text) return;
    for (const PlotChoices& choices : ParsePlotList(*text)) Add(choices);
}

void PlotWindows::ShowChoices(const std::vector<PlotChoices>& plots) {
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (i < m_windows.size()) {
            m_windows[i]->SetChoices(plots[i]);
        } else {
            Add(plots[i]);
        }
    }
    while (m_windows.size() > plots.size()) {
        PlotWindow* last = m_windows.back();
        last->close();
        // A window that was never shown may take no close event.
        if (!m_windows.empty() && m_windows.back() == last) Closed(last);
    }
    SaveSoon();
}

PlotWindow* PlotWindows::Add(const PlotChoices& choices) {
    auto* window = new PlotWindow(m_history, m_labels, m_owner);
    if (m_now) window->SetClock(m_now);
    if (m_wallOffset) window->SetWallOffset(m_wallOffset);
    window->SetChoices(choices);
    window->SetAlarmRules(m_alarmRules);
    window->SetChangeHandler([this] { SaveSoon(); });
    window->SetCloseHandler([this, window] { Closed(window); });
    m_windows.push_back(window);
    window->show();
    return window;
}

void PlotWindows::SetClocks(PlotWindow::Clock now, PlotWindow::Clock wallOffset) {
    m_now = std::move(now);
    m_wallOffset = std::move(wallOffset);
    for (PlotWindow* window : m_windows) {
        window->SetClock(m_now);
        window->SetWallOffset(m_wallOffset);
    }
}

void PlotWindows::SetAlarmRules(const std::vector<AlarmRule>& rules) {
    m_alarmRules = rules;
    for (PlotWindow* window : m_windows) window->SetAlarmRules(rules);
}

void PlotWindows::NoteAlarm(int64_t monotonicNs) {
    for (PlotWindow* window : m_windows) window->NoteAlarm(monotonicNs);
}

void PlotWindows::Closed(PlotWindow* window) {
    // Leaves the list first, so the delayed write no longer includes this window.
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    // Not now: the window is still inside its own close handling.
    window->deleteLater();
    SaveSoon();
}

void PlotWindows::Save() {
    m_save.stop();
    std::vector<PlotChoices> plots;
    for (const PlotWindow* window : m_windows) plots.push_back(window->choices());
    if (!SetTextPreference(kPreference, FormatPlotList(plots)))
        Trace("PlotWindows: saving \"%s\" failed, errno %d\n", kPreference, errno);
}
