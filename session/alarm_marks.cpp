#include "session/alarm_marks.h"

Mark AlarmMark(int64_t unixTimeNs, AlarmSeverity severity, const std::string& message) {
    // Any severity other than kCritical is marked as a warning.
    const MarkKind kind =
        severity == AlarmSeverity::kCritical ? MarkKind::kCritical : MarkKind::kWarning;
    return Mark{unixTimeNs, KindWord(kind), message};
}

std::vector<std::string> MarkRecordings(const std::vector<std::string>& captures,
                                        const Mark& mark) {
    std::vector<std::string> problems;
    for (const std::string& capture : captures) {
        if (capture.empty()) continue;
        const std::string path = MarksPathFor(capture);
        if (const int error = AppendMark(path, mark); error != 0) {
            // A file someone else wrote under that name, or a full one, is left as it is.
            problems.push_back("cannot mark the alarm in " + path + ": " + MarksFailureText(error));
        }
    }
    return problems;
}
