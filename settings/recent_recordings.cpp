#include "settings/recent_recordings.h"

#include <algorithm>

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
    struct Part {
        std::string path;
        bool damaged = false;
    };
    std::vector<Part> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        Part& part = parts.back();
        if (c == '|') {
            parts.emplace_back();
        } else if (c == '\\') {
            const char next = i + 1 < text.size() ? text[++i] : '\0';
            if (next == 'n' || next == 'r') {
                part.path += next == 'n' ? '\n' : '\r';
            } else if (next == '\\' || next == '|') {
                part.path += next;
            } else {
                part.damaged = true;  // never written so: edited or cut
            }
        } else if (c == '\n' || c == '\r') {
            part.damaged = true;  // line breaks are written escaped
        } else {
            part.path += c;
        }
    }
    // The first of duplicates is the newest; entries past the tenth were never ours; a damaged
    // entry goes alone.
    std::vector<std::string> unique;
    for (const Part& part : parts) {
        if (part.damaged || part.path.empty() ||
            std::find(unique.begin(), unique.end(), part.path) != unique.end())
            continue;
        if (unique.size() == kMaxEntries) break;
        unique.push_back(part.path);
    }
    RecentRecordings list;
    list.m_paths = std::move(unique);
    return list;
}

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

RecentRecordings RecentRecordings::FromPaths(const std::vector<std::string>& paths) {
    RecentRecordings list;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) list.Add(*it);
    return list;
}
