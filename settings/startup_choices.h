// The choices that tie the dashboard's start to the user's stored choices: whether the
// product-information window opens at start-up, and which settings and port the dashboard
// starts with. Steps of the main window's initialisation; they keep no state, show nothing
// and run on the window's thread. (The exit prompt is the window's: ui/settings_commands.h.)
#pragma once

#include <string>

#include "settings/settings_target.h"

// The start-up settings file, in the current directory.
inline constexpr const char* kStartupSettingsPath = "orvane.cfg";
inline constexpr const char* kDontShowWelcomeName = "DontShowWelcomeVersion";

// The product-information window's "Don't show on start-up" check box against the
// preference: whether it starts checked (the preference reads 2 or more), and the store of a
// click that left it `checked` (2, or 1 when unchecked).
bool WelcomeDontShowAtInit();
void WelcomeDontShowClicked(bool checked);

// The welcome choice: true when the product-information window is to open at start-up (the
// preference is missing or below 2).
bool WelcomeAtStartup();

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
