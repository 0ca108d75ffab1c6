#include "platform/prefs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/config_folder.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kOurKey = "HKEY_CURRENT_USER\\Software\\Orvane";

enum class EntryKind { kOther, kKey, kValue };

// One logical line of the store: a key header or a value, which for hex data may run over
// several physical lines joined by a trailing backslash.
struct Entry {
    EntryKind kind = EntryKind::kOther;
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
    std::string name;                 // key path or value name
    std::optional<uint32_t> dword;    // set only for a well-formed dword value
    std::optional<std::string> text;  // set only for a well-formed text value
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted value name with \" and \\ escapes; returns the offset after the closing quote.
std::optional<std::size_t> ParseQuotedName(std::string_view text, std::string& name) {
    if (text.empty() || text.front() != '"') return std::nullopt;
    name.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return i + 1;
        if (c == '\\') {
            if (++i == text.size()) return std::nullopt;
            name += text[i];
        } else {
            name += c;
        }
    }
    return std::nullopt;
}

// "dword:" and one to eight hex digits, nothing else.
std::optional<uint32_t> ParseDword(std::string_view data) {
    constexpr std::string_view kPrefix = "dword:";
    if (data.size() <= kPrefix.size() ||
        !EqualsIgnoreCase(data.substr(0, kPrefix.size()), kPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = data.substr(kPrefix.size());
    if (digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        if (!IsHexDigit(c)) return std::nullopt;
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value << 4 | digit;
    }
    return value;
}

bool EndsWithContinuation(std::string_view text) {
    text = TrimBlanks(text);
    return !text.empty() && text.back() == '\\';
}

Entry ParseEntry(std::string_view text) {
    Entry entry;
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.rfind(']');
        if (close == std::string_view::npos) return entry;
        entry.kind = EntryKind::kKey;
        entry.name = TrimBlanks(text.substr(1, close - 1));
        return entry;
    }
    const std::optional<std::size_t> end = ParseQuotedName(text, entry.name);
    if (!end) return entry;
    std::string_view rest = TrimBlanks(text.substr(*end));
    if (rest.empty() || rest.front() != '=') return entry;
    entry.kind = EntryKind::kValue;
    const std::string_view data = TrimBlanks(rest.substr(1));
    entry.dword = ParseDword(data);
    std::string quoted;
    const std::optional<std::size_t> quotedEnd = ParseQuotedName(data, quoted);
    if (quotedEnd && *quotedEnd == data.size()) entry.text = std::move(quoted);
    return entry;
}

std::vector<Entry> ParseStore(const std::vector<TextLine>& lines) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string logical = DecodeLine(lines[i].text);
        const std::size_t first = i;
        while (EndsWithContinuation(logical) && i + 1 < lines.size() &&
               logical.find("=hex") != std::string::npos) {
            logical = std::string(TrimBlanks(logical));
            logical.pop_back();
            const std::string next = DecodeLine(lines[++i].text);
            // A blank line always ends a value, so a writer can fence off a dangling one.
            if (TrimBlanks(next).empty()) break;
            logical += TrimBlanks(next);
        }
        Entry entry = ParseEntry(logical);
        entry.firstLine = first;
        entry.lastLine = i;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The first value of that name under our key, and the last entry of our first key section.
struct Location {
    std::optional<std::size_t> value;
    std::optional<std::size_t> lastOfSection;
};

Location Locate(const std::vector<Entry>& entries, std::string_view name) {
    Location where;
    bool inOurKey = false;
    bool firstSectionDone = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.kind == EntryKind::kKey) {
            if (where.lastOfSection) firstSectionDone = true;
            inOurKey = EqualsIgnoreCase(entry.name, kOurKey);
            if (inOurKey && !firstSectionDone) where.lastOfSection = i;
            continue;
        }
        if (!inOurKey || entry.kind != EntryKind::kValue) continue;
        if (!firstSectionDone) where.lastOfSection = i;
        if (!where.value && EqualsIgnoreCase(entry.name, name)) where.value = i;
    }
    return where;
}

// A name or a text in quotes, with the export format's two escapes.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string DwordData(uint32_t value) {
    char data[16];
    std::snprintf(data, sizeof data, "dword:%08x", value);
    return data;
}

// `file` with the value `name` set to `data` (the text after '='): replaced where it stands,
// else added at the end of our key's first section, else in a new section of our key.
std::string WithValue(std::string_view file, std::string_view name, const std::string& data) {
    const std::vector<TextLine> lines = SplitLines(file);
    const std::vector<Entry> entries = ParseStore(lines);
    const Location where = Locate(entries, name);
    const std::string_view eol = PreferredLineEnd(file);
    const std::string newLine = Quoted(name) + "=" + data;

    std::string out;
    out.reserve(file.size() + newLine.size() + kOurKey.size() + 16);
    if (!where.lastOfSection) {
        if (TrimBlanks(file).empty()) {
            out.append(kHeader).append(eol).append(eol);
        } else {
            out.append(file);
            if (lines.back().end.empty()) out.append(eol);
            out.append(eol);
        }
        out.append("[").append(kOurKey).append("]").append(eol).append(newLine).append(eol);
        return out;
    }
    const bool replace = where.value.has_value();
    // An existing value keeps the spelling of its name, as the registry does.
    const std::string replacement = replace ? Quoted(entries[*where.value].name) + "=" + data : "";
    const std::size_t replaceFirst = replace ? entries[*where.value].firstLine : 0;
    const std::size_t replaceLast = replace ? entries[*where.value].lastLine : 0;
    const std::size_t insertAfter = entries[*where.lastOfSection].lastLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (replace && i >= replaceFirst && i <= replaceLast) {
            if (i == replaceLast) {
                out.append(replacement).append(lines[i].end);
            }
            continue;
        }
        out.append(lines[i].text).append(lines[i].end);
        if (!replace && i == insertAfter) {
            if (lines[i].end.empty()) out.append(eol);
            // A hex value cut off by the end of the file would run on into the new line.
            if (EndsWithContinuation(lines[i].text)) out.append(eol);
            out.append(newLine).append(eol);
        }
    }
    return out;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Reads the store, sets one value and replaces the file; see PrefsSetDword.
int SetValue(const char* name, const std::string& data) {
    const std::string path = PrefsFilePath();
    if (path.empty() || !MakeFolders(path.substr(0, path.rfind('/')))) return 0;
    return UpdateFile(
        path.c_str(), [&](std::string_view file) { return WithValue(file, name, data); }, 0600);
}

}  // namespace

std::string PrefsFilePath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/registry.reg";
}

bool PrefsFindDword(std::string_view file, std::string_view name, uint32_t& value) {
    const std::vector<Entry> entries = ParseStore(SplitLines(file));
    const Location where = Locate(entries, name);
    if (!where.value || !entries[*where.value].dword) return false;
    value = *entries[*where.value].dword;
    return true;
}

std::string PrefsWithDword(std::string_view file, std::string_view name, uint32_t value) {
    return WithValue(file, name, DwordData(value));
}

bool PrefsFindText(std::string_view file, std::string_view name, std::string& text) {
    const std::vector<Entry> entries = ParseStore(SplitLines(file));
    const Location where = Locate(entries, name);
    if (!where.value || !entries[*where.value].text) return false;
    text = *entries[*where.value].text;
    return true;
}

std::string PrefsWithText(std::string_view file, std::string_view name, std::string_view text) {
    return WithValue(file, name, Quoted(text));
}

int PrefsGetDword(const char* name, uint32_t* value) {
    if (name == nullptr || value == nullptr) return 0;
    std::string file;
    if (ReadWholeFile(PrefsFilePath().c_str(), file) != 0) return 0;
    return PrefsFindDword(file, name, *value) ? 1 : 0;
}

int PrefsSetDword(const char* name, uint32_t value) {
    if (name == nullptr || HasLineBreak(name)) {
        errno = EINVAL;
        return 0;
    }
    return SetValue(name, DwordData(value));
}

int PrefsGetText(const char* name, std::string* text) {
    if (name == nullptr || text == nullptr) return 0;
    std::string file;
    if (ReadWholeFile(PrefsFilePath().c_str(), file) != 0) return 0;
    return PrefsFindText(file, name, *text) ? 1 : 0;
}

int PrefsSetText(const char* name, std::string_view text) {
    if (name == nullptr || HasLineBreak(name) || HasLineBreak(text)) {
        errno = EINVAL;
        return 0;
    }
    return SetValue(name, Quoted(text));
}
