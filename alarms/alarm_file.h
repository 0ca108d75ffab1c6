// The alarm rules file, alarms.ini in the config folder: INI text with one section per rule,
// named by the rule's id, and the keys name, enabled, value, condition, threshold,
// hysteresis, delay_ms, severity and message (README.md, "Alarms", has the details).
//
// Reading reports every bad line with its line number and loads the rest; a missing file
// gives the default rules. Writing replaces the whole file in one step (platform/
// file_replace.h), so a reader never sees half of it. Names and messages are written in
// double quotes with backslash escapes, so any text reads back exactly; so does every other
// field, except the signal number of a rule on a quantity other than a signal, which has no
// meaning there and reads back as 0. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_rule.h"

inline constexpr std::size_t kMaxAlarmFileSize = 1 << 20;
inline constexpr std::size_t kMaxAlarmRules = 1000;

struct AlarmFileProblem {
    int line;             // 1-based
    std::string message;  // "unknown key 'treshold'"
};

// The rules in `text`, in the file's order; what cannot be read goes to `problems`.
std::vector<AlarmRule> ParseAlarmRules(std::string_view text,
                                       std::vector<AlarmFileProblem>& problems);

// The file's text for `rules`. False with `reason` when a rule fails ValidateAlarmRule or
// two rules share an id; nothing is made then.
bool FormatAlarmRules(const std::vector<AlarmRule>& rules, std::string& text, std::string& reason);

// ConfigFolder()/alarms.ini; empty when there is no config folder.
std::string AlarmRulesPath();

// Reads the rules file at `path` into `rules`. Returns 0, or the errno of a file that cannot
// be read (ENOENT: missing; EFBIG: larger than kMaxAlarmFileSize), in which case `rules` is
// left as it was.
int ReadAlarmRules(const std::string& path, std::vector<AlarmRule>& rules,
                   std::vector<AlarmFileProblem>& problems);
// The same, but a missing file gives DefaultAlarmRules(): how the rules in the config
// folder are loaded.
int LoadAlarmRules(const std::string& path, std::vector<AlarmRule>& rules,
                   std::vector<AlarmFileProblem>& problems);

// Writes `rules` to `path`, creating its folder (0700) when needed. Returns 0, or an errno:
// EINVAL (with `reason`) when FormatAlarmRules refuses them, else that of the failed write,
// in which case the old file is untouched.
int SaveAlarmRules(const std::string& path, const std::vector<AlarmRule>& rules,
                   std::string& reason);
