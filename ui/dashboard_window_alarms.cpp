// DashboardWindow: the alarms. The status line takes the newest active alarm's text on amber
// (warnings only) or red (a critical one among them); the strip under the picture lists the
// active alarms; a critical alarm notifies the desktop; the plots draw
// the rules' thresholds and may trigger on an alarm; Display > Alarms... opens the one Alarms
// window.

#include "session/alarm_recording.h"
#include "session/session_alarms.h"
#include "ui/alarm_notices.h"
#include "ui/alarm_preferences.h"
#include "ui/alarm_strip.h"
#include "ui/alarms_window.h"
#include "ui/dashboard_window.h"
#include "ui/event_seek.h"
#include "ui/robots_window.h"
#include "ui/status_line.h"

void DashboardWindow::ConnectAlarms() {
    SessionAlarms* alarms = &m_session.alarms();
    m_alarmNotices = std::make_unique<AlarmNotices>(*alarms, nullptr);
    const AlarmPreferences preferences = LoadAlarmPreferences();
    m_alarmNotices->SetSound(preferences.sound);
    m_alarmNotices->SetNotifyReviews(preferences.notifyReviews);
    m_session.alarmRecording().Configure(preferences.recordOnAlarm, preferences.recordSeconds);
    connect(alarms, &SessionAlarms::activeChanged, this, [this] { ShowAlarms(); });
    connect(alarms, &SessionAlarms::rulesChanged, this, [this] {
        m_plots.SetAlarmRules(m_session.alarms().rules());
        ShowAlarms();
    });
    connect(alarms, &SessionAlarms::fired, this,
            [this](const AlarmLogEntry& entry) { m_plots.NoteAlarm(entry.monotonicNs); });
    m_plots.SetAlarmRules(alarms->rules());
}

void DashboardWindow::SetNotifier(Notifier* notifier) {
    m_notifier = notifier;
    m_alarmNotices->SetNotifier(notifier);
    if (m_robots != nullptr) m_robots->SetNotifier(notifier);
}

void DashboardWindow::ShowAlarms() {
    m_alarmStrip->Refresh();
    const SessionAlarms::Look look = m_session.alarms().look();
    std::string text = m_session.statusText();
    if (!m_session.alarms().notice().empty()) text += " \u00b7 " + m_session.alarms().notice();
    // The alarm goes last, so the line still reads as the link's status from its start; the
    // colour and the strip below the picture draw the eye to it.
    if (look.any) text += " \u00b7 \u26a0 " + look.message;
    QString line = QString::fromStdString(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (look.any) {
        m_statusLine->SetLine(line, AlarmStrip::Background(look.worst),
                              AlarmStrip::Foreground(look.worst));
    } else {
        m_statusLine->SetLine(line);
    }
}

void DashboardWindow::OnDisplayAlarms() { ShowAlarmInWindow(-1); }

void DashboardWindow::ShowAlarmInWindow(int ruleIndex) {
    if (m_alarmsWindow == nullptr) {
        m_alarmsWindow = std::make_unique<AlarmsWindow>(
            m_session.alarms(), m_session.alarmRecording(), *m_alarmNotices, this);
        m_alarmsWindow->SetSeekHandler(
            [this](int64_t timeNs) { return SeekToEvent(m_session.playback(), timeNs); });
    }
    m_alarmsWindow->Open();
    if (ruleIndex >= 0) m_alarmsWindow->ShowAlarm(ruleIndex);
}
