// The preferences as versions before 1.1 kept them: registry.reg in the configuration
// folder, in the registry-export form, read once when the preferences move to orvane.conf
// (settings/preferences.h) and never written:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Orvane]
//   "DontShowWelcomeVersion"=dword:00000002
//   "RecentRecordings"="/home/pit/match-1.pcap|/home/pit/match-2.pcap"
//
// A dword is "dword:" and one to eight hex digits; a text is in double quotes, a backslash
// before a quote or a backslash standing for it. Any other value (hex bytes, a damaged line) is
// left out. A text whose closing quote is not on its line runs on over the following lines, line
// breaks kept, so the one damaged value holds them instead of hiding the values after it. No Qt, no
// state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OldPreference {
    std::string name;                 // as spelled in the file
    std::optional<uint32_t> dword;    // set for a dword
    std::optional<std::string> text;  // set for a text
};

// The values under HKEY_CURRENT_USER\Software\Orvane (the key matched without regard to
// case), in file order; of two values whose names differ only in case the first counts.
std::vector<OldPreference> ReadOldPreferences(std::string_view file);

// The old file's path beside the new one; empty when there is no home folder.
std::string OldPreferencesPath();
