// RecentRecordings: the list behind File > Recent Recordings, newest first: the recordings
// this program made (Record Stream..., kept sessions, recordings on alarm) and those the user
// played (Open Recording..., the command line, a dropped file). At most kMaxEntries paths,
// each once, as they were given (never made absolute or resolved); a path added again moves
// to the top, and one whose file is gone is taken off when it is chosen.
//
// Kept across runs by the preferences (settings/preferences.h), one entry each. Format and
// Parse are the one-text form older versions kept: the paths joined by '|', with '\' escaping
// '|', '\' itself and line breaks ("\n", "\r"), so any path reads back exactly. A text edited
// by hand reads with its duplicates, empty entries, entries beyond the tenth and damaged entries
// (a raw line break, an unknown escape) left out; one damaged entry costs only itself.
//
// A plain value, no Qt, no state beyond the list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class RecentRecordings {
  public:
    static constexpr std::size_t kMaxEntries = 10;
    static constexpr const char* kPreference = "RecentRecordings";

    const std::vector<std::string>& paths() const { return m_paths; }
    bool empty() const { return m_paths.empty(); }

    // Puts `path` at the top (moving it there when it is listed) and lets the oldest go past
    // kMaxEntries. An empty path is not listed.
    void Add(const std::string& path);
    // Takes `path` off; false when it was not listed.
    bool Remove(const std::string& path);
    bool Contains(const std::string& path) const;

    // The preference's text, and the list it holds.
    std::string Format() const;
    static RecentRecordings Parse(std::string_view text);

    // The list of `paths`, as Parse leaves it (empty, duplicate and surplus entries left out).
    static RecentRecordings FromPaths(const std::vector<std::string>& paths);

    // How the File menu shows entry `index` (0-based): the file's name after a number with
    // its mnemonic, "&1 name" .. "&9 name", "1&0 name", with an '&' of the name doubled so
    // it shows as itself.
    static std::string MenuText(std::size_t index, const std::string& path);

  private:
    std::vector<std::string> m_paths;  // newest first
};
