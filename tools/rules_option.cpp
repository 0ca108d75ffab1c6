#include "tools/rules_option.h"

#include <cstring>
#include <string>

#include "alarms/alarm_file.h"

int LoadToolRules(const CommandDef& command, const char* path, std::vector<AlarmRule>& rules) {
    const std::string file = path != nullptr ? path : AlarmRulesPath();
    std::vector<AlarmFileProblem> problems;
    const int error = path != nullptr ? ReadAlarmRules(file, rules, problems)
                                      : LoadAlarmRules(file, rules, problems);
    if (error != 0) {
        return CommandFailure(command, "cannot read the rules %s: %s", file.c_str(),
                              std::strerror(error));
    }
    for (const AlarmFileProblem& p : problems) {
        CommandWarning(command, "%s:%d: %s", file.c_str(), p.line, p.message.c_str());
    }
    return -1;
}
