#include "ui/alarm_notices.h"

#include <QApplication>

#include "session/session_alarms.h"

AlarmNotices::AlarmNotices(SessionAlarms& alarms, Notifier* notifier, QObject* parent)
    : QObject(parent), m_alarms(alarms), m_beep([] { QApplication::beep(); }) {
    connect(&alarms, &SessionAlarms::fired, this,
            [this](const AlarmLogEntry& entry) { OnFired(entry); });
    connect(&alarms, &SessionAlarms::cleared, this,
            [this](const AlarmLogEntry& entry) { OnCleared(entry); });
    SetNotifier(notifier);
}

// An action that comes later has nobody to go to.
AlarmNotices::~AlarmNotices() { SetNotifier(nullptr); }

void AlarmNotices::SetNotifier(Notifier* notifier) {
    if (m_notifier != nullptr) m_notifier->SetActionHandler({});
    m_notifier = notifier;
    if (m_notifier == nullptr) return;
    m_notifier->SetActionHandler([this](const std::string& key, const std::string& action) {
        const int rule = m_alarms.engine().FindRule(key);
        if (action == kAcknowledgeAction && rule >= 0) m_alarms.Acknowledge(rule);
    });
}

bool AlarmNotices::Worse(const AlarmLogEntry& entry, double than) const {
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    if (entry.ruleIndex < 0 || entry.ruleIndex >= static_cast<int>(rules.size())) return false;
    switch (rules[static_cast<std::size_t>(entry.ruleIndex)].condition) {
        case AlarmCondition::kBelow:
            return entry.value < than;
        case AlarmCondition::kAbove:
            return entry.value > than;
        default:
            return false;
    }
}

void AlarmNotices::OnFired(const AlarmLogEntry& entry) {
    if (entry.severity != AlarmSeverity::kCritical) return;
    if (!entry.recording.empty() && !m_notifyReviews) return;
    const auto told = m_told.find(entry.ruleId);
    // A clock that went back (a recording played again) starts afresh.
    const bool tell =
        told == m_told.end() ||
        (!told->second.active && entry.monotonicNs - told->second.clearedNs >= kQuietNs) ||
        entry.monotonicNs < told->second.clearedNs || Worse(entry, told->second.value);
    if (!tell) {
        told->second.active = true;
        return;
    }
    m_told[entry.ruleId] = Told{entry.value, true, 0};
    if (m_notifier != nullptr) {
        DesktopNotice notice;
        notice.key = entry.ruleId;
        notice.summary = tr("Orvane: %1").arg(QString::fromStdString(entry.name));
        notice.body = QString::fromStdString(entry.message) + QStringLiteral(" (") +
                      QString::fromStdString(entry.valueText) + QStringLiteral(")");
        notice.urgency = DesktopNotice::Urgency::kCritical;
        notice.acknowledge = true;
        m_notifier->Notify(notice);
    }
    ++m_notified;
    if (m_sound && m_beep) {
        m_beep();
        ++m_beeps;
    }
}

void AlarmNotices::OnCleared(const AlarmLogEntry& entry) {
    const auto told = m_told.find(entry.ruleId);
    if (told == m_told.end() || !told->second.active) return;
    told->second.active = false;
    told->second.clearedNs = entry.monotonicNs;
}
