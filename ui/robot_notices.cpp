#include "ui/robot_notices.h"

namespace {

std::string Key(const std::string& robot, const std::string& ruleId) {
    return robot + '\n' + ruleId;
}

}  // namespace

void RobotNotices::Take(const std::vector<RobotAlarm>& alarms) {
    for (const RobotAlarm& alarm : alarms) {
        if (alarm.kind != AlarmEvent::Kind::kFired || alarm.severity != AlarmSeverity::kCritical)
            continue;
        const std::string key = Key(alarm.robot, alarm.ruleId);
        const uint32_t replaces = notificationId(alarm.robot, alarm.ruleId);
        const QString summary =
            QStringLiteral("Robot %1: %2")
                .arg(QString::fromStdString(alarm.robot), QString::fromStdString(alarm.name));
        const QString body = QString::fromStdString(alarm.message) + QStringLiteral(" (") +
                             QString::fromStdString(alarm.valueText) + QStringLiteral(")");
        m_notifier.Notify(
            summary, body, DesktopNotifier::Urgency::kCritical,
            [this, key](bool delivered, uint32_t id) {
                if (!delivered) return;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_ids.size() >= kMaxIds && m_ids.count(key) == 0) m_ids.clear();
                m_ids[key] = id;
            },
            replaces);
        ++m_notified;
    }
}

uint32_t RobotNotices::notificationId(const std::string& robot, const std::string& ruleId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_ids.find(Key(robot, ruleId));
    return found == m_ids.end() ? 0 : found->second;
}
