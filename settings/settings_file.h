// The settings file of the main window: its labels, port and display rate moved to and from
// an INI file, and the three File-menu commands that use them. The window calls these from
// its members of the same names; everything runs on the window's thread.
//
// File layout: [Display] SkipFrames, [Comm] Port, [VUV.labels] 1201..1245. Writes go in that
// order; saving into an existing file keeps every other line of it.
#pragma once

#include "settings/settings_host.h"

inline constexpr const char* kSettingsFilter =
    "Dashboard Settings (*.cfg)|*.cfg|All Files (*.*)|*.*||";
inline constexpr const char* kSettingsDefaultExtension = "cfg";
inline constexpr const char* kSettingsInitialName = "orvane.cfg";

// Applies the settings of `path` (null or empty: the built-in defaults) one by one: labels,
// then the display rate, then the port when a file names one above 0. Never touches the
// labels-modified flag. Returns 0 when a file value could not be read (errno tells why).
int LoadSettings(SettingsTarget& host, const char* path);

// Writes the display rate, the open port (0 when none) and the 45 labels; every write is
// attempted. Returns 0 when any failed (errno of the first failure).
int SaveSettings(SettingsTarget& host, const char* path);

// File > Load Settings..., File > Save Settings..., File > Restore Defaults.
void OnLoadSettings(SettingsCommandHost& host);
void OnSaveSettings(SettingsCommandHost& host);
void OnRestoreDefaults(SettingsTarget& host);
