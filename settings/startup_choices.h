// The choice that ties the dashboard's start to the user's stored settings: which settings and
// port the dashboard starts with. A step of the main window's start; it keeps no state, shows
// nothing and runs on the window's thread. (Whether the product-information window opens is
// the welcome window's, ui/welcome_window.h; the exit prompt is the window's,
// ui/settings_commands.h.)
#pragma once

#include <string>

#include "settings/settings_target.h"

// The start-up settings file, in the current directory.
inline constexpr const char* kStartupSettingsPath = "orvane.cfg";

// What the dashboard's command line changes in the start-up settings choice.
struct StartupOverrides {
    std::string settingsPath = kStartupSettingsPath;  // --settings FILE
    int port = 0;          // --port: COMn to open in place of the file's port; 0: the file's
    bool openPort = true;  // false: none at all (--remote: a remote stream is watched instead)
};

// Applies the settings file (orvane.cfg unless overridden) when it exists, and the port it
// names; else, or when it cannot be read, the defaults and COM1. An overriding port is opened
// instead of either, and the file's own port is never touched; with openPort false no port is
// opened at all.
void RunStartupSettingsChoice(SettingsTarget& target, const StartupOverrides& overrides = {});
