/*
 * Checks alarm rules against their limits, turns quantities, conditions and severities into words
 * and back, and prints a rule's value for people. The parsers fold their text first and compare it
 * with tables of lower-case words; the functions that give a word read the same tables, so a table
 * word parses back to the value it came from. Signals have no entry there and go by the link's
 * default labels instead. Nothing is kept between calls, and a parser that returns false leaves
 * its outputs as they were.
 */
#include "alarms/alarm_rule.h"

#include <cmath>
#include <cstdio>

#include "link/default_labels.h"
#include "link/packet_map.h"

namespace {

struct QuantityName {
    AlarmQuantity quantity;
    const char* word;
};
// Signals are left out because their words depend on the signal number. An entry must be lower
// case with single spaces: ParseQuantity compares it with folded text, so a capital here would
// match nothing.
constexpr QuantityName kQuantityNames[] = {
    {AlarmQuantity::kBatteryVolts, "battery"},
    {AlarmQuantity::kTeam, "team"},
    {AlarmQuantity::kChannel, "channel"},
    {AlarmQuantity::kFramesPerSecond, "frames per second"},
    {AlarmQuantity::kDamagedPerMinute, "damaged per minute"},
    {AlarmQuantity::kGapsPerMinute, "gaps per minute"},
    {AlarmQuantity::kSecondsSincePacket, "seconds since packet"},
};

// Indexed by the value of AlarmCondition, so the order must follow the enum: "no packet" stands at
// 7 because kNoPacket is 7. A condition added to the enum needs its word at the same place.
constexpr const char* kConditionWords[] = {"below",    "above",     "equal",   "not equal",
                                           "turns on", "turns off", "changes", "no packet"};
// Indexed by AlarmSeverity in the same way.
constexpr const char* kSeverityWords[] = {"warning", "critical"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` folded for comparison with a word: lower case, blanks at the ends dropped and runs
// of blanks inside made one space, so "Not  Equal" matches "not equal".
std::string Folded(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            // A blank is only remembered here and written once another character follows, which
            // drops blanks at the end. With nothing written yet it is not even remembered, which
            // drops those at the start.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += Lower(c);
    }
    return out;
}

bool IsIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

}  // namespace

bool IsPacketQuantity(AlarmQuantity quantity) {
    switch (quantity) {
        case AlarmQuantity::kSignal:
        case AlarmQuantity::kBatteryVolts:
        case AlarmQuantity::kTeam:
        case AlarmQuantity::kChannel:
            return true;
        // The link's own figures land here, and so does a value outside the enum.
        default:
            return false;
    }
}

bool IsLevelCondition(AlarmCondition condition) {
    return condition == AlarmCondition::kBelow || condition == AlarmCondition::kAbove ||
           condition == AlarmCondition::kEqual || condition == AlarmCondition::kNotEqual;
}

// Stops at the first limit broken, so `reason` names one problem even when there are several; it
// is left alone when the rule passes.
bool ValidateAlarmRule(const AlarmRule& rule, std::string& reason) {
    if (rule.id.empty() || rule.id.size() > kMaxRuleIdLength) {
        reason = "the id must have 1 to 64 characters";
        return false;
    }
    for (char c : rule.id) {
        if (!IsIdCharacter(c)) {
            reason = "the id may hold only letters, digits, '_', '-' and '.'";
            return false;
        }
    }
    if (rule.name.size() > kMaxRuleTextLength || rule.message.size() > kMaxRuleTextLength) {
        reason = "the name and the message may have at most 4096 bytes";
        return false;
    }
    // The signal number counts only for a rule on a signal; with another quantity any number
    // passes.
    if (rule.quantity == AlarmQuantity::kSignal &&
        (rule.signal < 0 || rule.signal >= kSignalCount)) {
        reason = "the signal must be 0..44";
        return false;
    }
    // The enums are stored in a byte and can hold a value without an enumerator, such as condition
    // 8 after a cast. Each is compared with its last enumerator, so one added at the end of an
    // enum must take that place here.
    if (static_cast<unsigned>(rule.condition) > static_cast<unsigned>(AlarmCondition::kNoPacket) ||
        static_cast<unsigned>(rule.quantity) >
            static_cast<unsigned>(AlarmQuantity::kSecondsSincePacket) ||
        static_cast<unsigned>(rule.severity) > static_cast<unsigned>(AlarmSeverity::kCritical)) {
        reason = "unknown condition, value or severity";
        return false;
    }
    // NaN compares false with everything, so the range test alone would let it through; isfinite
    // stops it.
    if (!std::isfinite(rule.threshold) || std::fabs(rule.threshold) > 1e12) {
        reason = "the threshold must be a number between -1e12 and 1e12";
        return false;
    }
    if (!std::isfinite(rule.hysteresis) || rule.hysteresis < 0 || rule.hysteresis > 1e12) {
        reason = "the hysteresis must be a number from 0 to 1e12";
        return false;
    }
    if (rule.delayMs < 0 || rule.delayMs > kMaxRuleDelayMs) {
        reason = "the delay must be 0..86400000 ms";
        return false;
    }
    // This comes on top of the general threshold test: 100000 is fine for a level rule but too
    // long for no packet.
    if (rule.condition == AlarmCondition::kNoPacket &&
        !(rule.threshold > 0 && rule.threshold <= kMaxNoPacketSeconds)) {
        reason = "no packet needs a threshold of more than 0 and at most 86400 seconds";
        return false;
    }
    return true;
}

std::string QuantityWord(AlarmQuantity quantity, int signal) {
    if (quantity == AlarmQuantity::kSignal) return SignalDefaultLabel(signal);
    for (const QuantityName& q : kQuantityNames) {
        if (q.quantity == quantity) return q.word;
    }
    return "";
}

bool ParseQuantity(std::string_view text, AlarmQuantity& quantity, int& signal) {
    const std::string folded = Folded(text);
    for (const QuantityName& q : kQuantityNames) {
        if (folded == q.word) {
            quantity = q.quantity;
            // A fixed 0 matters to AlarmRule's operator==, which compares the signal number
            // whatever the quantity is.
            signal = 0;
            return true;
        }
    }
    for (int n = 0; n < kSignalCount; ++n) {
        if (folded == Folded(SignalDefaultLabel(n))) {
            quantity = AlarmQuantity::kSignal;
            signal = n;
            return true;
        }
    }
    // "signal N", N in decimal without a sign.
    constexpr std::string_view kPrefix = "signal ";
    // One or two characters may follow the prefix, so `n` stays at 99 or less and cannot overflow.
    // "Signal 07" gives 7, "signal 45" fails the range test below, and "signal 044" is too long.
    if (folded.size() > kPrefix.size() && folded.size() <= kPrefix.size() + 2 &&
        folded.compare(0, kPrefix.size(), kPrefix) == 0) {
        int n = 0;
        for (std::size_t i = kPrefix.size(); i < folded.size(); ++i) {
            if (folded[i] < '0' || folded[i] > '9') return false;
            n = n * 10 + (folded[i] - '0');
        }
        if (n >= kSignalCount) return false;
        quantity = AlarmQuantity::kSignal;
        signal = n;
        return true;
    }
    return false;
}

const char* ConditionWord(AlarmCondition condition) {
    const auto i = static_cast<std::size_t>(condition);
    // A value past the table gives an empty word instead of a read outside the array.
    return i < std::size(kConditionWords) ? kConditionWords[i] : "";
}

bool ParseCondition(std::string_view text, AlarmCondition& condition) {
    const std::string folded = Folded(text);
    for (std::size_t i = 0; i < std::size(kConditionWords); ++i) {
        if (folded == kConditionWords[i]) {
            condition = static_cast<AlarmCondition>(i);
            return true;
        }
    }
    return false;
}

const char* SeverityWord(AlarmSeverity severity) {
    const auto i = static_cast<std::size_t>(severity);
    return i < std::size(kSeverityWords) ? kSeverityWords[i] : "";
}

bool ParseSeverity(std::string_view text, AlarmSeverity& severity) {
    const std::string folded = Folded(text);
    for (std::size_t i = 0; i < std::size(kSeverityWords); ++i) {
        if (folded == kSeverityWords[i]) {
            severity = static_cast<AlarmSeverity>(i);
            return true;
        }
    }
    return false;
}

// The one place that names the link's table of default labels.
const char* SignalDefaultLabel(int n) { return n >= 0 && n < kLabelCount ? kDefaultLabels[n] : ""; }

std::string FormatAlarmValue(const AlarmRule& rule, double value) {
    char text[64];
    // A no packet rule counts seconds whatever its quantity field says, so 2 is printed as "2.000"
    // even when the quantity was left at kSignal.
    const AlarmQuantity quantity = rule.condition == AlarmCondition::kNoPacket
                                       ? AlarmQuantity::kSecondsSincePacket
                                       : rule.quantity;
    switch (quantity) {
        case AlarmQuantity::kBatteryVolts:
        case AlarmQuantity::kFramesPerSecond:
            std::snprintf(text, sizeof text, "%.1f", value);
            break;
        case AlarmQuantity::kSecondsSincePacket:
            std::snprintf(text, sizeof text, "%.3f", value);
            break;
        default:
            std::snprintf(text, sizeof text, "%.0f", value);
            break;
    }
    return text;
}
