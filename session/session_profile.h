// A robot's profile (robots/robot_profile.h) put in force on a dashboard's session, and taken
// off again: what of a profile the session holds (its labels, display rate and alarm rules);
// the plots and the brokers are the window's. The window's thread.
#pragma once

#include <string>

#include "robots/robot_profile.h"
#include "session/link_session.h"

// The profile's labels (as saved: not modified), its display rate, and its alarm rules, or for
// a profile without rules of its own those of the rules file (the default rules without one).
// The port stays as it is: the profile was chosen for the robot on it.
void ApplyProfile(LinkSession& session, const RobotProfile& profile);
// Back to no profile: the labels and rate of the start-up settings file at `settingsPath`
// (the defaults when it cannot be read), as at start but for the port, and the rules file's
// rules.
void LeaveProfile(LinkSession& session, const std::string& settingsPath);
// The rules of the alarms' rules file in force (the default rules without one), unless they are
// already: putting rules in force ends every active alarm.
void UseRulesFile(SessionAlarms& alarms);
