#include "settings/old_preferences.h"

#include "platform/config_folder.h"
#include "platform/text_codec.h"

namespace {

constexpr std::string_view kOurKey = "HKEY_CURRENT_USER\\Software\\Orvane";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted text from text[0] == '"' with \" and \\ escapes: the offset after the closing quote,
// or npos when the text ends first. A backslash at the very end stands for itself.
std::size_t ParseQuoted(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return i + 1;
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += c;
        }
    }
    return std::string_view::npos;
}

// A text value from `data` (which starts with its quote), `lines` and `i` its line: closed on
// its line; else run on over the lines after it while that closes it with nothing after; else
// the line's last quote taken as the closing one (an escaped closing quote, "a\").
std::optional<std::string> ParseText(std::string data, const std::vector<TextLine>& lines,
                                     std::size_t& i) {
    std::string quoted;
    std::size_t end = ParseQuoted(data, quoted);
    if (end != std::string_view::npos)
        return TrimBlanks(std::string_view(data).substr(end)).empty() ? std::optional(quoted)
                                                                      : std::nullopt;
    std::string joined = data;
    for (std::size_t next = i + 1; next < lines.size(); ++next) {
        joined += '\n';
        joined += DecodeLine(lines[next].text);
        end = ParseQuoted(joined, quoted);
        if (end == std::string_view::npos) continue;
        if (!TrimBlanks(std::string_view(joined).substr(end)).empty()) break;
        i = next;
        return quoted;
    }
    const std::size_t last = data.rfind('"');
    if (last == 0) return std::nullopt;
    ParseQuoted(data.substr(0, last), quoted);
    return quoted;
}

std::optional<uint32_t> ParseDword(std::string_view data) {
    constexpr std::string_view kPrefix = "dword:";
    if (data.size() <= kPrefix.size() || !EqualsIgnoreCase(data.substr(0, kPrefix.size()), kPrefix))
        return std::nullopt;
    const std::string_view digits = data.substr(kPrefix.size());
    if (digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        if (!IsHexDigit(c)) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

}  // namespace

std::vector<OldPreference> ReadOldPreferences(std::string_view file) {
    std::vector<OldPreference> values;
    const std::vector<TextLine> lines = SplitLines(file);
    bool inOurKey = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = DecodeLine(lines[i].text);
        const std::string_view text = TrimBlanks(line);
        if (text.empty()) continue;
        if (text.front() == '[') {
            const std::size_t close = text.rfind(']');
            inOurKey = close != std::string_view::npos &&
                       EqualsIgnoreCase(TrimBlanks(text.substr(1, close - 1)), kOurKey);
            continue;
        }
        if (!inOurKey || text.front() != '"') continue;
        OldPreference value;
        const std::size_t nameEnd = ParseQuoted(text, value.name);
        if (nameEnd == std::string_view::npos) continue;
        std::string_view rest = TrimBlanks(text.substr(nameEnd));
        if (rest.empty() || rest.front() != '=') continue;
        std::string data(TrimBlanks(rest.substr(1)));
        value.dword = ParseDword(data);
        if (!data.empty() && data.front() == '"') value.text = ParseText(data, lines, i);
        // Bytes may run over lines ending in a backslash; they hold no value of ours.
        for (std::string_view last = data;
             TrimBlanks(last).ends_with('\\') && i + 1 < lines.size();)
            last = lines[++i].text;
        if (!value.dword && !value.text) continue;
        bool seen = false;
        for (const OldPreference& earlier : values)
            seen = seen || EqualsIgnoreCase(earlier.name, value.name);
        if (!seen) values.push_back(std::move(value));
    }
    return values;
}

std::string OldPreferencesPath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/registry.reg";
}
