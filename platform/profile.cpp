#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

#include "platform/file_replace.h"

namespace {

enum class LineKind { kOther, kSection, kKey };

// One line as the reader sees it. `name` and `value` are decoded (UTF-8) and trimmed.
struct ParsedLine {
    LineKind kind = LineKind::kOther;
    std::string name;
    std::string value;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

std::string_view WithoutBom(std::string_view raw, bool firstLine) {
    if (firstLine && raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) raw.remove_prefix(kUtf8Bom.size());
    return raw;
}

std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

ParsedLine ParseLine(std::string_view raw, bool firstLine) {
    ParsedLine parsed;
    const std::string decoded = DecodeLine(WithoutBom(raw, firstLine));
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
    return parsed;
}

// A section header, told without decoding the line: blanks and '[' are ASCII, which both of
// the file's encodings keep as they are.
bool IsSectionLine(std::string_view raw, bool firstLine) {
    const std::string_view text = TrimBlanks(WithoutBom(raw, firstLine));
    return !text.empty() && text.front() == '[';
}

// Names match as EqualsIgnoreCase compares them.
std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A key line with a new value; the key keeps the file's spelling, and a Windows-1252 line
// becomes UTF-8 so that the new value does not turn the whole line into mojibake.
std::string WithNewValue(std::string_view line, std::string_view value) {
    return DecodeLine(line.substr(0, line.find('=') + 1)) + std::string(value);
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

std::string TrimmedDefault(const char* defaultValue) {
    std::string_view value = defaultValue != nullptr ? defaultValue : "";
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
}

}  // namespace

ProfileView::ProfileView(std::string_view file) : m_file(file), m_lines(SplitLines(file)) {
    Section* open = nullptr;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!IsSectionLine(m_lines[i].text, i == 0)) continue;
        if (open != nullptr) open->end = i;
        // Only the first section of a name counts; the keys of a later one are never read.
        const auto [where, added] = m_sections.try_emplace(
            Lower(ParseLine(m_lines[i].text, i == 0).name), Section{i, m_lines.size()});
        open = added ? &where->second : nullptr;
    }
}

const ProfileView::Section* ProfileView::FindSection(std::string_view name) const {
    const auto where = m_sections.find(Lower(name));
    return where == m_sections.end() ? nullptr : &where->second;
}

const ProfileView::Keys& ProfileView::KeysOf(const Section& section) const {
    const auto [where, added] = m_keys.try_emplace(section.header);
    Keys& keys = where->second;
    if (!added) return keys;
    keys.lastKey = section.header;
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        const ParsedLine line = ParseLine(m_lines[i].text, false);
        if (line.kind != LineKind::kKey) continue;
        keys.lines.try_emplace(Lower(line.name), i);
        keys.lastKey = i;
    }
    return keys;
}

bool ProfileView::Find(std::string_view section, std::string_view key, std::string& value) const {
    const Section* where = FindSection(section);
    if (where == nullptr) return false;
    const Keys& keys = KeysOf(*where);
    const auto line = keys.lines.find(Lower(key));
    if (line == keys.lines.end()) return false;
    value = ParseLine(m_lines[line->second].text, false).value;
    return true;
}

std::string ProfileView::Get(std::string_view section, std::string_view key,
                             const char* defaultValue) const {
    std::string value;
    return Find(section, key, value) ? value : TrimmedDefault(defaultValue);
}

std::string ProfileView::WithValues(const std::vector<ProfileValue>& values) const {
    // Single writes would each see the file the one before left. Here the file's lines stay
    // where they are; rewritten lines and added ones are kept beside them, and the names of
    // added sections and keys are found where the reader would find them.
    using Added = std::vector<std::string>;
    // A key's line: line `index` of the file when `added` is null, else of `added`.
    struct KeyLine {
        Added* added;
        std::size_t index;
    };
    struct Target {
        Added* addTo;       // where the section's new keys go, in order
        std::size_t after;  // the file line they follow; kNoLine for an added section
        const Keys* keys;   // the file's keys of the section; null for an added section
        std::unordered_map<std::string, KeyLine> addedKeys;

        std::optional<KeyLine> Find(const std::string& name) const {
            if (keys != nullptr) {
                const auto line = keys->lines.find(name);
                if (line != keys->lines.end()) return KeyLine{nullptr, line->second};
            }
            const auto line = addedKeys.find(name);
            if (line == addedKeys.end()) return std::nullopt;
            return line->second;
        }
    };
    struct AddedSection {
        std::string header;
        Added keys;
    };

    const std::string_view eol = PreferredLineEnd(m_file);
    std::vector<TextLine> lines = m_lines;
    std::deque<std::string> rewritten;  // texts that views in `lines` point at
    std::map<std::size_t, Added> addedAfter;
    std::deque<AddedSection> addedSections;
    std::unordered_map<std::string, Target> targets;  // by lower-cased name

    for (const ProfileValue& v : values) {
        const std::string section = Lower(v.section);
        Target* target = nullptr;
        if (const auto known = targets.find(section); known != targets.end()) {
            target = &known->second;
        } else if (const Section* inFile = FindSection(v.section)) {
            const Keys& keys = KeysOf(*inFile);
            Target found{&addedAfter[keys.lastKey], keys.lastKey, &keys, {}};
            target = &targets.emplace(section, std::move(found)).first->second;
        } else {
            if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
            addedSections.push_back({"[" + v.section + "]", {}});
            AddedSection& added = addedSections.back();
            // Blanks inside the brackets are not part of the name the reader finds.
            const std::string name = Lower(ParseLine(added.header, false).name);
            if (FindSection(name) != nullptr || targets.count(name) != 0) {
                added.keys.push_back(v.key + "=" + v.value);  // a section no reader reaches
                continue;
            }
            Target fresh{&added.keys, kNoLine, nullptr, {}};
            target = &targets.emplace(name, std::move(fresh)).first->second;
        }

        if (const std::optional<KeyLine> line = target->Find(Lower(v.key))) {
            if (line->added == nullptr) {
                rewritten.push_back(WithNewValue(lines[line->index].text, v.value));
                lines[line->index].text = rewritten.back();
            } else {
                std::string& text = (*line->added)[line->index];
                text = WithNewValue(text, v.value);
            }
            continue;
        }
        if (target->after != kNoLine && lines[target->after].end.empty()) {
            lines[target->after].end = eol;
        }
        target->addTo->push_back(v.key + "=" + v.value);
        const std::string name = Lower(ParseLine(target->addTo->back(), false).name);
        if (!target->Find(name)) {
            target->addedKeys.emplace(name, KeyLine{target->addTo, target->addTo->size() - 1});
        }
    }

    std::string out;
    out.reserve(m_file.size() + values.size() * 160);
    auto added = addedAfter.begin();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.append(lines[i].text).append(lines[i].end);
        if (added == addedAfter.end() || added->first != i) continue;
        for (const std::string& line : added->second) out.append(line).append(eol);
        ++added;
    }
    for (const AddedSection& section : addedSections) {
        out.append(section.header).append(eol);
        for (const std::string& line : section.keys) out.append(line).append(eol);
    }
    return out;
}

bool ProfileFindValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string& value) {
    return ProfileView(file).Find(section, key, value);
}

std::string ProfileWithValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) {
    return ProfileView(file).WithValues(
        {{std::string(section), std::string(key), std::string(value)}});
}

std::string ProfileExactValue(std::string_view value) {
    const std::string line = OneLine(value);
    if (TrimBlanks(line).size() == line.size() && StripQuotes(line).size() == line.size()) {
        return line;
    }
    return "\"" + line + "\"";
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buf, uint32_t size, const char* path) {
    if (buf == nullptr || size == 0) return 0;
    std::string file;
    const bool named = section != nullptr && key != nullptr;
    if (named && path != nullptr && *path != '\0' && ReadWholeFile(path, file) != 0) file.clear();
    const std::string value =
        named ? ProfileView(file).Get(section, key, defaultValue) : TrimmedDefault(defaultValue);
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
    if (section == nullptr || key == nullptr || value == nullptr) {
        errno = EINVAL;
        return 0;
    }
    return WritePrivateProfileValues(path, {{section, key, value}});
}

int WritePrivateProfileValues(const char* path, std::vector<ProfileValue> values) {
    if (path == nullptr || *path == '\0') {
        errno = EACCES;
        return 0;
    }
    for (ProfileValue& v : values) {
        if (!IsWritableSection(v.section) || !IsWritableKey(v.key)) {
            errno = EINVAL;
            return 0;
        }
        v.value = OneLine(v.value);
    }
    return UpdateFile(path,
                      [&](std::string_view file) { return ProfileView(file).WithValues(values); });
}
