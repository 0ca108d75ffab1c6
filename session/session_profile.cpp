#include "session/session_profile.h"

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "session/session_alarms.h"
#include "settings/display_rate.h"
#include "settings/startup_choices.h"

namespace {

// Rules put in force again only when they differ: putting them in force ends every active
// alarm.
void UseRules(SessionAlarms& alarms, std::vector<AlarmRule> rules) {
    if (rules != alarms.rules()) alarms.SetRules(std::move(rules));
}

}  // namespace

void UseRulesFile(SessionAlarms& alarms) {
    std::vector<AlarmRule> rules;
    std::vector<AlarmFileProblem> problems;
    if (LoadAlarmRules(alarms.rulesPath(), rules, problems) != 0) rules = DefaultAlarmRules();
    UseRules(alarms, std::move(rules));
}

void ApplyProfile(LinkSession& session, const RobotProfile& profile) {
    for (int label = 0; label < kLabelCount; ++label)
        session.labels().SetText(label, profile.labels[label]);
    session.labels().SetModified(false);
    session.SetDisplayRate(DisplayRate::FromStored(static_cast<unsigned>(profile.skipFrames)));
    if (profile.ownRules) {
        UseRules(session.alarms(), profile.rules);
    } else {
        UseRulesFile(session.alarms());
    }
}

void LeaveProfile(LinkSession& session, const std::string& settingsPath) {
    StartupOverrides overrides;
    overrides.settingsPath = settingsPath;
    overrides.openPort = false;
    RunStartupSettingsChoice(session, overrides);
    session.labels().SetModified(false);
    UseRulesFile(session.alarms());
}
