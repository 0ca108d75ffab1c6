#include "ui/robot_notices.h"

void RobotNotices::Take(const std::vector<RobotAlarm>& alarms) {
    for (const RobotAlarm& alarm : alarms) {
        if (alarm.kind != AlarmEvent::Kind::kFired || alarm.severity != AlarmSeverity::kCritical)
            continue;
        ++m_notified;
        if (m_notifier == nullptr) continue;
        DesktopNotice notice;
        notice.key = alarm.robot + '\n' + alarm.ruleId;
        notice.summary =
            QStringLiteral("Robot %1: %2")
                .arg(QString::fromStdString(alarm.robot), QString::fromStdString(alarm.name));
        notice.body = QString::fromStdString(alarm.message) + QStringLiteral(" (") +
                      QString::fromStdString(alarm.valueText) + QStringLiteral(")");
        notice.urgency = DesktopNotice::Urgency::kCritical;
        m_notifier->Notify(notice);
    }
}
