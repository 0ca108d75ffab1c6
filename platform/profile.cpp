#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace {

enum class LineKind { kOther, kSection, kKey };

// One line as the reader sees it. `name` and `value` are decoded (UTF-8) and trimmed.
struct ParsedLine {
    LineKind kind = LineKind::kOther;
    std::string name;
    std::string value;
    std::size_t equals = 0;  // offset of '=' in the line's raw bytes (keys only)
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

ParsedLine ParseLine(std::string_view raw, bool firstLine) {
    const std::string_view original = raw;
    if (firstLine && raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) raw.remove_prefix(kUtf8Bom.size());
    ParsedLine parsed;
    const std::string decoded = DecodeLine(raw);
    const std::string_view text = TrimBlanks(decoded);
    if (text.empty() || text.front() == ';') return parsed;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        parsed.kind = LineKind::kSection;
        parsed.name =
            TrimBlanks(text.substr(1, close == std::string_view::npos ? close : close - 1));
        return parsed;
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return parsed;
    parsed.kind = LineKind::kKey;
    parsed.name = TrimBlanks(text.substr(0, eq));
    parsed.value = StripQuotes(TrimBlanks(text.substr(eq + 1)));
    parsed.equals = original.find('=');
    return parsed;
}

// Where a section and a key sit among the lines of a file.
struct Location {
    std::optional<std::size_t> section;  // the first section of that name
    std::optional<std::size_t> key;      // the first key of that name inside it
    std::size_t lastKey = 0;             // the section's last key line (its header if none)
    std::string value;                   // the key's value
};

Location Locate(const std::vector<TextLine>& lines, std::string_view section,
                std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine line = ParseLine(lines[i].text, i == 0);
        if (line.kind == LineKind::kSection) {
            if (where.section) break;  // only the first section of a name counts
            if (EqualsIgnoreCase(line.name, section)) where.section = where.lastKey = i;
            continue;
        }
        if (!where.section || line.kind != LineKind::kKey) continue;
        where.lastKey = i;
        if (!where.key && EqualsIgnoreCase(line.name, key)) {
            where.key = i;
            where.value = line.value;
        }
    }
    return where;
}

void AppendLine(std::string& out, const TextLine& line) {
    out.append(line.text);
    out.append(line.end);
}

// A value is user text; a line break in it would start a new line of the file.
std::string OneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool inBreak = false;
    for (char c : value) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) out += ' ';
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    return out;
}

bool ContainsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A name the reader would find again under the same spelling.
bool IsWritableSection(std::string_view section) {
    return !ContainsLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
    const std::string_view trimmed = TrimBlanks(key);
    return !trimmed.empty() && !ContainsLineBreak(key) && key.find('=') == std::string_view::npos &&
           trimmed.front() != ';' && trimmed.front() != '[';
}

}  // namespace

bool ProfileFindValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string& value) {
    const std::vector<TextLine> lines = SplitLines(file);
    Location where = Locate(lines, section, key);
    if (!where.key) return false;
    value = std::move(where.value);
    return true;
}

std::string ProfileWithValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::vector<TextLine> lines = SplitLines(file);
    const std::string_view eol = PreferredLineEnd(file);
    const Location where = Locate(lines, section, key);
    const std::string newLine = std::string(key) + "=" + std::string(value);

    std::string out;
    out.reserve(file.size() + section.size() + newLine.size() + 8);
    if (!where.section) {
        out.append(file);
        if (!lines.empty() && lines.back().end.empty()) out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(newLine).append(eol);
        return out;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (where.key && i == *where.key) {
            // Keep the key as the file spells it; a Windows-1252 line becomes UTF-8 so that
            // the new value does not turn the whole line into mojibake.
            const std::size_t equals = ParseLine(line.text, i == 0).equals;
            out.append(DecodeLine(line.text.substr(0, equals + 1)));
            out.append(value);
            out.append(line.end);
            continue;
        }
        AppendLine(out, line);
        if (!where.key && i == where.lastKey) {
            if (line.end.empty()) out.append(eol);
            out.append(newLine).append(eol);
        }
    }
    return out;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buf, uint32_t size, const char* path) {
    if (buf == nullptr || size == 0) return 0;
    std::string found;
    bool haveValue = false;
    if (section != nullptr && key != nullptr && path != nullptr && *path != '\0') {
        std::string file;
        if (ReadWholeFile(path, file) == 0) haveValue = ProfileFindValue(file, section, key, found);
    }
    std::string_view value;
    if (haveValue) {
        value = found;
    } else {
        value = defaultValue != nullptr ? defaultValue : "";
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
    }
    const std::size_t n = Utf8PrefixLength(value, size - 1);
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* path) {
    if (path == nullptr || *path == '\0') {
        errno = EACCES;
        return 0;
    }
    if (section == nullptr || key == nullptr || value == nullptr || !IsWritableSection(section) ||
        !IsWritableKey(key)) {
        errno = EINVAL;
        return 0;
    }
    std::string file;
    const int readError = ReadWholeFile(path, file);
    if (readError != 0 && readError != ENOENT) {
        errno = readError;
        return 0;
    }
    return ReplaceFile(path, ProfileWithValue(file, section, key, OneLine(value)));
}
