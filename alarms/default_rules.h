// The rules a team gets before it writes its own: the battery below 11.0 V (warning) and
// below 10.5 V (critical), no packet for 2 s (critical), more than 10 damaged frames in a
// minute (warning), and the "Low Battery" lamp lit for a second (warning). Pure data; any
// thread.
#pragma once

#include <vector>

#include "alarms/alarm_rule.h"

std::vector<AlarmRule> DefaultAlarmRules();
