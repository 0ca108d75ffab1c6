// DashboardWindow: the alarms. The status line takes the newest active alarm's text on amber
// (warnings only) or red (a critical one among them); the strip between the picture and the
// status line lists the active alarms; a critical alarm notifies the desktop; the plots draw
// the rules' thresholds and may trigger on an alarm; Display > Alarms... opens the one Alarms
// window.
#include <QBoxLayout>
#include <QLabel>

#include "session/alarm_recording.h"
#include "session/session_alarms.h"
#include "ui/alarm_notices.h"
#include "ui/alarm_preferences.h"
#include "ui/alarm_strip.h"
#include "ui/alarms_window.h"
#include "ui/dashboard_window.h"

void DashboardWindow::ConnectAlarms() {
    SessionAlarms* alarms = &m_session.alarms();
    m_alarmNotices = std::make_unique<AlarmNotices>(*alarms, nullptr);
    const AlarmPreferences preferences = LoadAlarmPreferences();
    m_alarmNotices->SetSound(preferences.sound);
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

void DashboardWindow::SetNotifier(Notifier* notifier) { m_alarmNotices->SetNotifier(notifier); }

void DashboardWindow::AddAlarmStrip() {
    // Under the picture and above the status line, in the window's fixed-size layout: shown,
    // it makes the window taller; hidden, the window shrinks back to the picture.
    m_alarmStrip = new AlarmStrip(m_session.alarms(), client()->width(), this);
    m_alarmStrip->SetOpenHandler([this](int ruleIndex) { ShowAlarmInWindow(ruleIndex); });
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addWidget(m_alarmStrip);
    m_alarmStrip->Refresh();
}

void DashboardWindow::ShowAlarms() {
    if (m_alarmStrip != nullptr) m_alarmStrip->Refresh();
    ShowStatusLine();
}

void DashboardWindow::ShowStatusLine() {
    if (m_statusLine == nullptr) return;
    const SessionAlarms::Look look = m_session.alarms().look();
    std::string text = m_session.statusText();
    if (!m_session.alarms().notice().empty()) text += " \u00b7 " + m_session.alarms().notice();
    // The alarm goes last, so the line still reads as the link's status from its start; the
    // colour and the strip below the picture draw the eye to it.
    if (look.any) text += " \u00b7 \u26a0 " + look.message;
    // The line keeps its own background either way, so a new text repaints it alone. Colours
    // and text are set only when they change: each setting costs a relayout and a new shaping
    // of the text, and a busy stream calls here often.
    const int shownLook = look.any ? static_cast<int>(look.worst) : -1;
    if (shownLook != m_statusLook) {
        QPalette colours = palette();
        if (look.any) {
            colours.setColor(QPalette::Window, AlarmStrip::Background(look.worst));
            colours.setColor(QPalette::WindowText, AlarmStrip::Foreground(look.worst));
        }
        m_statusLine->setPalette(colours);
        m_statusLook = shownLook;
    }
    QString line = QString::fromStdString(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line == m_statusLine->text()) return;
    m_statusLine->setText(line);
    // A line longer than the window (a remote stream's with sharing, a long device path) is cut
    // at the window's edge, and shows whole as a tooltip.
    const bool cut =
        m_statusLine->fontMetrics().horizontalAdvance(line) > m_statusLine->contentsRect().width();
    m_statusLine->setToolTip(cut ? line : QString());
}

void DashboardWindow::OnDisplayAlarms() { ShowAlarmInWindow(-1); }

void DashboardWindow::ShowAlarmInWindow(int ruleIndex) {
    if (m_alarmsWindow == nullptr) {
        m_alarmsWindow = std::make_unique<AlarmsWindow>(
            m_session.alarms(), m_session.alarmRecording(), *m_alarmNotices, this);
    }
    m_alarmsWindow->Open();
    if (ruleIndex >= 0) m_alarmsWindow->ShowAlarm(ruleIndex);
}
