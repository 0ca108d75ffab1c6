// The settings file: the labels, port and display rate moved to and from an INI file. The
// File menu's commands (ui/settings_commands.h) and the start-up choice call these; everything
// runs on the owner's thread and shows nothing.
//
// File layout: [Display] SkipFrames, [Comm] Port, [VUV.labels] 1201..1245. Writes go in that
// order; saving into an existing file keeps every other line of it. A label that the reader
// would change (blanks at either end, surrounding quotes) is saved inside double quotes.
#pragma once

#include <string>

#include "settings/settings_target.h"

inline constexpr const char* kSettingsDefaultExtension = "cfg";
inline constexpr const char* kSettingsInitialName = "orvane.cfg";

// The key of label `label` in [VUV.labels]: its control number 1201 + label.
int LabelKey(int label);

// Applies the settings of `path` (null or empty: the built-in defaults) one by one: labels,
// then the display rate, then the port when a file names one above 0. Never touches the
// labels-modified flag. Returns 0 with errno set when the file exists but cannot be read
// (nothing is then applied and `problems` stays empty); when it is no settings file at all (not
// text, or none of the three sections: errno EINVAL, nothing applied, `problems` says so); or
// when values could not be applied: the others are, and `problems` receives one line per
// reason for the user.
int LoadSettings(SettingsTarget& target, const char* path, std::string* problems = nullptr);

// Whether `path` is a settings file that LoadSettings would apply: 1, or 0 with errno set
// when it is missing or cannot be read, or with errno EINVAL and `why` in the words of
// LoadSettings' refusal when it is no settings file at all. For a file named at start.
int CheckSettingsFile(const char* path, std::string& why);

// Writes the display rate, the open port (0 when none) and the 45 labels in one replacement
// of the file: a failed save (errno set) leaves the file as it was.
int SaveSettings(SettingsTarget& target, const char* path);
