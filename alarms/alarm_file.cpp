#include "alarms/alarm_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>

#include "alarms/default_rules.h"
#include "platform/config_folder.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace {

// These values index both kKeyNames and Section::keyLine, so the order must match the names below
// and kKeyCount must stay last.
enum Key : int {
    kName,
    kEnabled,
    kValue,
    kCondition,
    kThreshold,
    kHysteresis,
    kDelay,
    kSeverity,
    kMessage,
    kKeyCount
};
// Parser matches these without regard to case. FormatAlarmRules writes the key names out itself,
// so a renamed key has to change there as well.
constexpr const char* kKeyNames[kKeyCount] = {"name",      "enabled",   "value",
                                              "condition", "threshold", "hysteresis",
                                              "delay_ms",  "severity",  "message"};

// The section being read.
struct Section {
    // Set by Header and reset by Close once the section is being turned into a rule; a key that
    // arrives while it is false belongs to no rule.
    bool open = false;
    bool skip = false;  // its header was bad: its keys are ignored
    int line = 0;
    AlarmRule rule;
    int keyLine[kKeyCount] = {};  // where each key was given; 0: not given
};

// A quoted value: backslash escapes \\ \" \n \r \t \xHH; false with `error` otherwise.
bool Unquote(std::string_view text, std::string& out, std::string& error) {
    out.clear();
    // Starts after the opening quote, which the caller has already seen.
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character leaves `i` at the end, which is reported below as a
        // missing closing quote.
        if (++i == text.size()) break;
        switch (text[i]) {
            case '\\':
            case '"':
                out += text[i];
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                unsigned byte = 0;
                const char* first = text.data() + i + 1;
                // Keeps the read inside the text when fewer than two characters are left.
                const char* last = first + std::min<std::size_t>(2, text.size() - i - 1);
                const auto result = std::from_chars(first, last, byte, 16);
                // from_chars stops at the first character that is no hex digit, so \x4 followed by
                // a quote ends one short and is refused.
                if (result.ptr != first + 2) {
                    error = "\\x needs two hex digits";
                    return false;
                }
                out += static_cast<char>(byte);
                // Steps to the second digit; the loop's own increment then moves past it. \x41
                // yields the single byte 'A'.
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape '\\") + text[i] + "'";
                return false;
        }
    }
    if (i >= text.size()) {
        error = "the closing quote is missing";
        return false;
    }
    // Nothing but blanks may follow, so a remark after a quoted value is an error and not a
    // comment.
    if (!TrimBlanks(text.substr(i + 1)).empty()) {
        error = "text after the closing quote";
        return false;
    }
    return true;
}

// `text` in double quotes, as Unquote reads it back. Bytes from 0x80 up stay as they are
// when the text is UTF-8, so the file reads naturally; otherwise they are escaped too.
std::string Quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Decided once for the whole text: a single invalid sequence causes all bytes from 0x80 up to
    // be escaped, the well-formed ones included.
    const bool utf8 = IsValidUtf8(text);
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed, which would break both the comparisons and the shift below.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Control bytes would disturb a line-based file, so 0x1B, for example, is written
                // as \x1b.
                if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// The whole text must be a number, so "12 V" fails. from_chars ignores the locale, which keeps the
// decimal point a point everywhere, but it accepts "inf" and "nan", hence the finite check.
bool ParseNumber(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

bool ParseFlag(std::string_view text, bool& value) {
    for (const char* yes : {"yes", "true", "on", "1"}) {
        // Assigns and returns true in one step. A word in neither list leaves `value` as it was.
        if (EqualsIgnoreCase(text, yes)) return value = true;
    }
    for (const char* no : {"no", "false", "off", "0"}) {
        if (EqualsIgnoreCase(text, no)) {
            value = false;
            return true;
        }
    }
    return false;
}

std::string NumberText(double value) {
    // The shortest text that reads back as the same double.
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Call Line for each line in order, then Finish once, which closes the last section and moves the
// rules out. The problem list is held by reference and must outlive the parser.
class Parser {
  public:
    explicit Parser(std::vector<AlarmFileProblem>& problems) : m_problems(problems) {}

    void Line(int number, std::string_view bytes) {
        // The views taken below point into this string, so it has to live until the line is
        // handled.
        const std::string decoded = DecodeLine(bytes);
        const std::string_view text = TrimBlanks(decoded);
        // Only a whole line can be a comment. In "threshold = 5 ; note" the remark becomes part of
        // the value, which is then no number.
        if (text.empty() || text[0] == ';' || text[0] == '#') return;
        if (text[0] == '[') return Header(number, text);
        // The first equals sign splits the line; later ones belong to the value, so "message =
        // a=b" gives "a=b".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return Problem(number, "neither a [rule] header nor a key = value line");
        }
        Value(number, TrimBlanks(text.substr(0, equals)), TrimBlanks(text.substr(equals + 1)));
    }

    std::vector<AlarmRule> Finish() {
        Close();
        return std::move(m_rules);
    }

  private:
    void Problem(int line, std::string message) {
        m_problems.push_back({line, std::move(message)});
    }

    void Header(int number, std::string_view text) {
        // The previous section has to be finished before m_section is overwritten, or its rule
        // would be lost.
        Close();
        m_section = Section{};
        m_section.open = true;
        m_section.line = number;
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || !TrimBlanks(text.substr(close + 1)).empty()) {
            // The section still opens, so the keys under a bad header are passed over quietly and
            // do not each raise a problem.
            m_section.skip = true;
            return Problem(number, "a rule header is [id], alone on its line");
        }
        m_section.rule.id = std::string(TrimBlanks(text.substr(1, close - 1)));
        // Checked alone here, so a bad id is named at its header.
        AlarmRule probe;
        // The other fields keep their defaults, so this relies on a default AlarmRule being valid
        // once it has a good id.
        probe.id = m_section.rule.id;
        std::string reason;
        if (!ValidateAlarmRule(probe, reason)) {
            m_section.skip = true;
            return Problem(number, "rule [" + m_section.rule.id + "]: " + reason);
        }
        // emplace keeps the existing entry, so `seen` gives the line of the first header. The id
        // stays taken even if that first section later fails to load.
        const auto [seen, fresh] = m_ids.emplace(m_section.rule.id, number);
        if (!fresh) {
            m_section.skip = true;
            Problem(number, "rule [" + m_section.rule.id + "] is already defined at line " +
                                std::to_string(seen->second) + "; this one is ignored");
        }
    }

    void Value(int number, std::string_view key, std::string_view raw) {
        if (!m_section.open) return Problem(number, "a key before the first [rule] header");
        if (m_section.skip) return;
        int k = 0;
        while (k < kKeyCount && !EqualsIgnoreCase(key, kKeyNames[k])) ++k;
        if (k == kKeyCount) return Problem(number, "unknown key '" + std::string(key) + "'");
        // The first accepted value stands and the repeated one is only reported.
        if (m_section.keyLine[k] != 0) {
            return Problem(number, std::string("'") + kKeyNames[k] + "' is already given at line " +
                                       std::to_string(m_section.keyLine[k]));
        }
        // Without an opening quote the text is taken literally, backslashes included.
        std::string value(raw);
        if (!raw.empty() && raw[0] == '"') {
            std::string error;
            if (!Unquote(raw, value, error)) return Problem(number, kKeyNames[k] + (": " + error));
        }
        AlarmRule& r = m_section.rule;
        bool ok = true;
        double number_ = 0;
        switch (k) {
            case kName:
                r.name = value;
                break;
            case kMessage:
                r.message = value;
                break;
            case kEnabled:
                ok = ParseFlag(value, r.enabled);
                break;
            case kValue:
                ok = ParseQuantity(value, r.quantity, r.signal);
                break;
            case kCondition:
                ok = ParseCondition(value, r.condition);
                break;
            case kSeverity:
                ok = ParseSeverity(value, r.severity);
                break;
            case kThreshold:
                ok = ParseNumber(value, r.threshold);
                break;
            case kHysteresis:
                ok = ParseNumber(value, r.hysteresis);
                break;
            case kDelay:
                // Read as a double, so "1.5e3" is accepted as 1500 while 0.5 is refused. The range
                // is checked before the cast because converting a double that does not fit an
                // integer is undefined.
                ok = ParseNumber(value, number_) && number_ >= 0 &&
                     number_ <= double(kMaxRuleDelayMs) && number_ == std::floor(number_);
                if (ok) r.delayMs = static_cast<int64_t>(number_);
                break;
        }
        if (!ok) {
            return Problem(number,
                           std::string("'") + value + "' is no " + kKeyNames[k] + Expected(k));
        }
        // Recorded only after success: a key with a bad value may be given again, and otherwise
        // counts as missing in Close.
        m_section.keyLine[k] = number;
    }

    // Name and message accept any text and never get here; threshold and hysteresis share the
    // default. The delay range is spelled out here but checked against kMaxRuleDelayMs in Value,
    // so the two must change together.
    static std::string Expected(int key) {
        switch (key) {
            case kEnabled:
                return " (yes or no)";
            case kValue:
                return " (battery, team, channel, a signal's default label, signal N, frames "
                       "per second, damaged per minute, gaps per minute, seconds since packet)";
            case kCondition:
                return " (below, above, equal, not equal, turns on, turns off, changes, no "
                       "packet)";
            case kSeverity:
                return " (warning or critical)";
            case kDelay:
                return " (whole milliseconds, 0..86400000)";
            default:
                return " (a number)";
        }
    }

    // The section read so far becomes a rule, when it makes one.
    void Close() {
        Section& s = m_section;
        // Also covers a text without any header, for which Finish returns an empty list.
        if (!s.open || s.skip) return;
        s.open = false;
        const std::string name = "rule [" + s.rule.id + "]";
        const AlarmCondition c = s.rule.condition;
        // Only the first missing key is named. A threshold is required just for level conditions
        // and no packet; turns on, turns off and changes do without one.
        const char* missing = nullptr;
        if (s.keyLine[kCondition] == 0) {
            missing = "condition";
        } else if (c != AlarmCondition::kNoPacket && s.keyLine[kValue] == 0) {
            missing = "value";
        } else if ((IsLevelCondition(c) || c == AlarmCondition::kNoPacket) &&
                   s.keyLine[kThreshold] == 0) {
            missing = "threshold";
        }
        if (missing != nullptr) {
            return Problem(s.line, name + " has no " + missing + "; it was not loaded");
        }
        // No packet implies its quantity, so the value may be left out; one that was given is left
        // for ValidateAlarmRule to judge.
        if (c == AlarmCondition::kNoPacket && s.keyLine[kValue] == 0) {
            s.rule.quantity = AlarmQuantity::kSecondsSincePacket;
        }
        std::string reason;
        if (!ValidateAlarmRule(s.rule, reason)) {
            return Problem(s.line, name + ": " + reason + "; it was not loaded");
        }
        // Only accepted rules count towards the limit. The message spells the number out, so it
        // has to follow any change of kMaxAlarmRules.
        if (m_rules.size() >= kMaxAlarmRules) {
            return Problem(s.line, name + ": more than 1000 rules; it was not loaded");
        }
        m_rules.push_back(std::move(s.rule));
    }

    std::vector<AlarmFileProblem>& m_problems;
    std::vector<AlarmRule> m_rules;
    std::map<std::string, int> m_ids;  // id -> line of its header
    Section m_section;
};

}  // namespace

std::vector<AlarmRule> ParseAlarmRules(std::string_view text,
                                       std::vector<AlarmFileProblem>& problems) {
    // Editors on some desktops start a UTF-8 file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Parser parser(problems);
    int number = 0;
    for (const TextLine& line : SplitLines(text)) parser.Line(++number, line.text);
    return parser.Finish();
}

bool FormatAlarmRules(const std::vector<AlarmRule>& rules, std::string& text, std::string& reason) {
    // The keys are views into the ids of `rules`, which outlive this map.
    std::map<std::string_view, int> ids;
    std::string out =
        "; Orvane alarm rules, one section per rule; README.md (\"Alarms\") tells the keys.\n";
    for (const AlarmRule& r : rules) {
        if (!ValidateAlarmRule(r, reason)) {
            // ValidateAlarmRule has filled `reason`; the id is put in front so the user can tell
            // which rule it means.
            reason = "rule [" + r.id + "]: " + reason;
            return false;
        }
        if (!ids.emplace(r.id, 0).second) {
            reason = "two rules have the id [" + r.id + "]";
            return false;
        }
        out += "\n[" + r.id + "]\n";
        out += "name = " + Quote(r.name) + "\n";
        out += std::string("enabled = ") + (r.enabled ? "yes" : "no") + "\n";
        out += "value = " + QuantityWord(r.quantity, r.signal) + "\n";
        out += std::string("condition = ") + ConditionWord(r.condition) + "\n";
        out += "threshold = " + NumberText(r.threshold) + "\n";
        out += "hysteresis = " + NumberText(r.hysteresis) + "\n";
        out += "delay_ms = " + std::to_string(r.delayMs) + "\n";
        out += std::string("severity = ") + SeverityWord(r.severity) + "\n";
        out += "message = " + Quote(r.message) + "\n";
    }
    // Assigned only after every rule has passed, so a failure leaves the caller's text untouched.
    text = std::move(out);
    return true;
}

std::string AlarmRulesPath() {
    const std::string folder = ConfigFolder();
    // An empty folder gives an empty path; appending the name would point to the root folder
    // instead.
    return folder.empty() ? folder : folder + "/alarms.ini";
}

int ReadAlarmRules(const std::string& path, std::vector<AlarmRule>& rules,
                   std::vector<AlarmFileProblem>& problems) {
    std::string text;
    // Both error returns leave `rules` as it was. Faulty lines are no error here: the result is
    // still 0 and `problems` tells what was left out.
    if (const int error = ReadWholeFile(path.c_str(), text); error != 0) return error;
    if (text.size() > kMaxAlarmFileSize) return EFBIG;
    rules = ParseAlarmRules(text, problems);
    return 0;
}

int LoadAlarmRules(const std::string& path, std::vector<AlarmRule>& rules,
                   std::vector<AlarmFileProblem>& problems) {
    const int error = ReadAlarmRules(path, rules, problems);
    // Only a file that does not exist brings in the defaults. Any other error is passed on, and a
    // file that exists but holds no rules gives an empty list.
    if (error != ENOENT) return error;
    rules = DefaultAlarmRules();
    return 0;
}

int SaveAlarmRules(const std::string& path, const std::vector<AlarmRule>& rules,
                   std::string& reason) {
    std::string text;
    // Formatting comes before any disk access, so an invalid rule leaves folders and file alone.
    // Only this failure fills `reason`.
    if (!FormatAlarmRules(rules, text, reason)) return EINVAL;
    const std::size_t slash = path.rfind('/');
    // A bare file name or one directly under the root has no folder to create.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
        // EIO stands in when errno is 0, because returning 0 would tell the caller that the save
        // had worked.
        return errno != 0 ? errno : EIO;
    }
    // The callback ignores the content it is handed, so the new text replaces the whole file,
    // hand-written comments included. A result of 0 means failure here, unlike in the functions
    // above.
    if (UpdateFile(path.c_str(), [&](std::string_view) { return text; }) == 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}
