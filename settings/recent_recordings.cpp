/*
 * Keeps the paths in a vector whose order is their age, with index 0 the newest. Add and Parse
 * both uphold the list's rules: no empty path, no duplicate, at most kMaxEntries. Paths are
 * compared as exact strings, so two spellings of one file are two entries. Format and Parse undo
 * each other for such a list, and a change reaches the preference store only when Save is called.
 */
#include "settings/recent_recordings.h"

#include <algorithm>

#include "platform/prefs.h"

void RecentRecordings::Add(const std::string& path) {
    if (path.empty()) return;
    // Taking the old entry out first keeps the path unique and frees its place: adding a listed
    // path to a full list drops no other entry.
    Remove(path);
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kMaxEntries) m_paths.resize(kMaxEntries);
}

bool RecentRecordings::Remove(const std::string& path) {
    const auto it = std::find(m_paths.begin(), m_paths.end(), path);
    if (it == m_paths.end()) return false;
    m_paths.erase(it);
    return true;
}

bool RecentRecordings::Contains(const std::string& path) const {
    return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

std::string RecentRecordings::Format() const {
    std::string text;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (i > 0) text += '|';
        for (char c : m_paths[i]) {
            // The store holds no line break in a text, and '|' parts the entries.
            switch (c) {
                case '\\':
                case '|':
                    // The path a|b is written as a\|b, which Parse does not split.
                    text += '\\';
                    text += c;
                    break;
                case '\n':
                    text += "\\n";
                    break;
                case '\r':
                    text += "\\r";
                    break;
                default:
                    text += c;
            }
        }
    }
    return text;
}

RecentRecordings RecentRecordings::Parse(std::string_view text) {
    // An empty text leaves this one empty part, which the second loop skips, so the list comes out
    // empty.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            parts.emplace_back();
        } else if (c == '\\' && i + 1 < text.size()) {
            // Stepping past the escaped character keeps an escaped '|' from the separator test. A
            // lone backslash at the end of the text has nothing to escape and is kept as it is.
            const char next = text[++i];
            parts.back() += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            parts.back() += c;
        }
    }
    // The first of duplicates is the newest; entries past the tenth were never ours.
    std::vector<std::string> unique;
    for (const std::string& path : parts) {
        if (path.empty() || std::find(unique.begin(), unique.end(), path) != unique.end()) continue;
        // Tested after the skip above, so empty entries and duplicates do not use up the ten
        // places.
        if (unique.size() == kMaxEntries) break;
        unique.push_back(path);
    }
    RecentRecordings list;
    list.m_paths = std::move(unique);
    return list;
}

RecentRecordings RecentRecordings::Load() {
    std::string text;
    if (!PrefsGetText(kPreference, &text)) return {};
    return Parse(text);
}

bool RecentRecordings::Save() const { return PrefsSetText(kPreference, Format()) != 0; }

std::string RecentRecordings::MenuText(std::size_t index, const std::string& path) {
    // The number's last digit is the mnemonic: "&1" .. "&9", then "1&0".
    const std::string digits = std::to_string(index + 1);
    std::string text = digits.substr(0, digits.size() - 1);
    text += '&';
    text += digits.back();
    text += ' ';
    const std::size_t slash = path.rfind('/');
    // Entries of the same file name in different folders look alike here; a path without a slash
    // is shown whole.
    for (char c : slash == std::string::npos ? path : path.substr(slash + 1)) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}
