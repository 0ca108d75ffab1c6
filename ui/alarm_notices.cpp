#include "ui/alarm_notices.h"

#include <QApplication>

#include "session/session_alarms.h"

AlarmNotices::AlarmNotices(SessionAlarms& alarms, QObject* parent)
    : QObject(parent), m_beep([] { QApplication::beep(); }) {
    connect(&alarms, &SessionAlarms::fired, this,
            [this](const AlarmLogEntry& entry) { OnFired(entry); });
}

void AlarmNotices::OnFired(const AlarmLogEntry& entry) {
    if (entry.severity != AlarmSeverity::kCritical) return;
    if (!entry.recording.empty() && !m_notifyReviews) return;
    const QString summary = tr("Orvane: %1").arg(QString::fromStdString(entry.name));
    const QString body = QString::fromStdString(entry.message) + QStringLiteral(" (") +
                         QString::fromStdString(entry.valueText) + QStringLiteral(")");
    // Queued and gone: the outcome is of no interest to the window.
    m_notifier.Notify(summary, body, DesktopNotifier::Urgency::kCritical);
    ++m_notified;
    if (m_sound && m_beep) {
        m_beep();
        ++m_beeps;
    }
}
