// The alarm rules of a verb's --rules option, shared by `alarms` and `report`.
#pragma once

#include <vector>

#include "alarms/alarm_rule.h"
#include "platform/command_line.h"

// The rules of the file `path`, or (null) of the config folder's alarms.ini, or the default
// rules when that does not exist. A rule that does not read is a warning naming its line; the
// others still apply. Returns -1 when the rules are there, otherwise the exit status after a
// line on standard error.
int LoadToolRules(const CommandDef& command, const char* path, std::vector<AlarmRule>& rules);
