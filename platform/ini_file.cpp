#include "platform/ini_file.h"

#include <algorithm>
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

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The name of a key line as the reader sees it, without decoding the line where its name is
// ASCII, which reads the same in both of the file's encodings. False for other lines.
bool KeyNameOf(std::string_view raw, std::string& name) {
    const std::string_view text = TrimBlanks(raw);
    if (text.empty() || text.front() == ';' || text.front() == '[') return false;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = TrimBlanks(text.substr(0, eq));
    if (IsAscii(key)) {
        name = key;
        return true;
    }
    name = ParseLine(raw, false).name;
    return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match as EqualsIgnoreCase compares them.
std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

// FNV-1a of the lower-cased name.
uint64_t NameHash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(LowerAscii(c));
        hash *= 1099511628211ull;
    }
    return hash;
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

IniView::IniView(std::string_view file) : m_file(file) {
    Section* open = nullptr;
    for (std::size_t at = 0; at < m_file.size();) {
        const TextLine line = LineAt(at);
        m_lastLine = at;
        if (IsSectionLine(line.text, at == 0)) {
            if (open != nullptr) open->end = at;
            // Only the first section of a name counts; the keys of a later one are never read.
            const auto [where, added] = m_sections.try_emplace(
                Lower(ParseLine(line.text, at == 0).name), Section{at, m_file.size()});
            open = added ? &where->second : nullptr;
        }
        at = NextLine(line);
    }
}

TextLine IniView::LineAt(std::size_t start) const {
    const std::size_t lf = m_file.find('\n', start);
    if (lf == std::string_view::npos) {
        // A last line cut after its CR: the CR is its line end, whatever is done to the line,
        // so a write of many values gives what as many single writes give.
        const std::string_view rest = m_file.substr(start);
        if (!rest.empty() && rest.back() == '\r')
            return {rest.substr(0, rest.size() - 1), rest.substr(rest.size() - 1)};
        return {rest, {}};
    }
    const std::size_t textEnd = lf > start && m_file[lf - 1] == '\r' ? lf - 1 : lf;
    return {m_file.substr(start, textEnd - start), m_file.substr(textEnd, lf + 1 - textEnd)};
}

std::size_t IniView::NextLine(const TextLine& line) const {
    return static_cast<std::size_t>(line.text.data() - m_file.data()) + line.text.size() +
           line.end.size();
}

const IniView::Section* IniView::FindSection(std::string_view name) const {
    const auto where = m_sections.find(Lower(name));
    return where == m_sections.end() ? nullptr : &where->second;
}

const IniView::Keys& IniView::KeysOf(const Section& section) const {
    const auto [where, added] = m_keys.try_emplace(section.header);
    Keys& keys = where->second;
    if (!added) return keys;
    keys.lastKey = section.header;
    const std::string_view body = m_file.substr(section.header, section.end - section.header);
    keys.byHash.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')));
    std::string name;
    for (std::size_t at = NextLine(LineAt(section.header)); at < section.end;) {
        const TextLine line = LineAt(at);
        if (KeyNameOf(line.text, name)) {
            keys.byHash.emplace_back(NameHash(name), at);
            keys.lastKey = at;
        }
        at = NextLine(line);
    }
    std::sort(keys.byHash.begin(), keys.byHash.end());
    return keys;
}

std::optional<std::size_t> IniView::FirstKeyLine(const Keys& keys,
                                                 std::string_view lowerName) const {
    const uint64_t hash = NameHash(lowerName);
    auto entry = std::lower_bound(keys.byHash.begin(), keys.byHash.end(),
                                  std::pair<uint64_t, std::size_t>(hash, 0));
    std::string name;
    for (; entry != keys.byHash.end() && entry->first == hash; ++entry) {
        KeyNameOf(LineAt(entry->second).text, name);
        if (EqualsIgnoreCase(name, lowerName)) return entry->second;
    }
    return std::nullopt;
}

bool IniView::Find(std::string_view section, std::string_view key, std::string& value) const {
    const Section* where = FindSection(section);
    if (where == nullptr) return false;
    const std::optional<std::size_t> line = FirstKeyLine(KeysOf(*where), Lower(key));
    if (!line) return false;
    value = ParseLine(LineAt(*line).text, false).value;
    return true;
}

std::string IniView::Get(std::string_view section, std::string_view key,
                         const char* defaultValue) const {
    std::string value;
    return Find(section, key, value) ? value : TrimmedDefault(defaultValue);
}

std::string IniView::WithValues(const std::vector<IniValue>& values) const {
    // Single writes would each see the file the one before left. Here the file stays as it
    // is; the changes to its lines and the lines added are kept beside it, and the names of
    // added sections and keys are found where the reader would find them.
    using Added = std::vector<std::string>;
    struct LineEdit {
        std::optional<std::string> text;  // the line with its new value
        bool addEnd = false;              // the file's last line, given a line end
        Added after;                      // lines added after it, in order
    };
    // A key's line: line `index` of the file when `added` is null, else of `added`.
    struct KeyLine {
        Added* added;
        std::size_t index;
    };
    struct Target {
        Added* addTo;       // where the section's new keys go
        std::size_t after;  // the file line they follow; kNoLine for an added section
        const Keys* keys;   // the file's keys of the section; null for an added section
        std::unordered_map<std::string, KeyLine> addedKeys;

        std::optional<KeyLine> Find(const IniView& view, const std::string& name) const {
            if (keys != nullptr) {
                if (const auto line = view.FirstKeyLine(*keys, name)) {
                    return KeyLine{nullptr, *line};
                }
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
    std::map<std::size_t, LineEdit> edits;  // by line, in the file's order
    std::deque<AddedSection> addedSections;
    std::unordered_map<std::string, Target> targets;  // by lower-cased name
    const auto endLine = [&](std::size_t i) {
        const std::string_view end = LineAt(i).end;
        if (end.empty() || end == "\r") edits[i].addEnd = true;
    };

    for (const IniValue& v : values) {
        const std::string section = Lower(v.section);
        Target* target = nullptr;
        if (const auto known = targets.find(section); known != targets.end()) {
            target = &known->second;
        } else if (const Section* inFile = FindSection(v.section)) {
            const Keys& keys = KeysOf(*inFile);
            Target found{&edits[keys.lastKey].after, keys.lastKey, &keys, {}};
            target = &targets.emplace(section, std::move(found)).first->second;
        } else {
            if (!m_file.empty()) endLine(m_lastLine);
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

        if (const std::optional<KeyLine> line = target->Find(*this, Lower(v.key))) {
            if (line->added == nullptr) {
                LineEdit& edit = edits[line->index];
                edit.text =
                    WithNewValue(edit.text ? *edit.text : LineAt(line->index).text, v.value);
            } else {
                std::string& text = (*line->added)[line->index];
                text = WithNewValue(text, v.value);
            }
            continue;
        }
        if (target->after != kNoLine) endLine(target->after);
        target->addTo->push_back(v.key + "=" + v.value);
        const std::string name = Lower(ParseLine(target->addTo->back(), false).name);
        if (!target->Find(*this, name)) {
            target->addedKeys.emplace(name, KeyLine{target->addTo, target->addTo->size() - 1});
        }
    }

    std::string out;
    out.reserve(m_file.size() + values.size() * 160);
    std::size_t copied = 0;  // bytes of the file already in `out`
    for (const auto& [start, edit] : edits) {
        const TextLine line = LineAt(start);
        out.append(m_file.substr(copied, start - copied));
        out.append(edit.text ? std::string_view(*edit.text) : line.text);
        // A lone CR becomes the CR LF it started; a line with no end gets the file's.
        out.append(!edit.addEnd ? line.end : line.end == "\r" ? std::string_view("\r\n") : eol);
        for (const std::string& added : edit.after) out.append(added).append(eol);
        copied = NextLine(line);
    }
    out.append(m_file.substr(copied));
    for (const AddedSection& section : addedSections) {
        out.append(section.header).append(eol);
        for (const std::string& line : section.keys) out.append(line).append(eol);
    }
    return out;
}

bool IniFindValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string& value) {
    return IniView(file).Find(section, key, value);
}

std::string IniWithValue(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value) {
    return IniView(file).WithValues({{std::string(section), std::string(key), std::string(value)}});
}

std::string IniExactValue(std::string_view value) {
    const std::string line = OneLine(value);
    if (TrimBlanks(line).size() == line.size() && StripQuotes(line).size() == line.size()) {
        return line;
    }
    return "\"" + line + "\"";
}

uint32_t ReadIniValue(const char* section, const char* key, const char* defaultValue, char* buf,
                      uint32_t size, const char* path) {
    if (buf == nullptr || size == 0) return 0;
    std::string file;
    const bool named = section != nullptr && key != nullptr;
    if (named && path != nullptr && *path != '\0' && ReadWholeFile(path, file) != 0) file.clear();
    const std::string value =
        named ? IniView(file).Get(section, key, defaultValue) : TrimmedDefault(defaultValue);
    const std::size_t n = Utf8PrefixLength(value, size - 1);
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

int WriteIniValue(const char* section, const char* key, const char* value, const char* path) {
    if (path == nullptr || *path == '\0') {
        errno = EACCES;
        return 0;
    }
    if (section == nullptr || key == nullptr || value == nullptr) {
        errno = EINVAL;
        return 0;
    }
    return WriteIniValues(path, {{section, key, value}});
}

int WriteIniValues(const char* path, std::vector<IniValue> values) {
    if (path == nullptr || *path == '\0') {
        errno = EACCES;
        return 0;
    }
    for (IniValue& v : values) {
        if (!IsWritableSection(v.section) || !IsWritableKey(v.key)) {
            errno = EINVAL;
            return 0;
        }
        v.value = OneLine(v.value);
    }
    return UpdateFile(path,
                      [&](std::string_view file) { return IniView(file).WithValues(values); });
}
