#include "settings/startup_choices.h"

#include <sys/stat.h>

#include "base/diag.h"
#include "settings/reg_prefs.h"
#include "settings/settings_file.h"

bool WelcomeDontShowAtInit() {
    int value = 0;
    return RegGetInt(kDontShowWelcomeName, &value) && value >= 2;
}

void WelcomeDontShowClicked(bool checked) { RegSetInt(kDontShowWelcomeName, checked ? 2 : 1); }

bool WelcomeAtStartup() {
    int value = 0;
    return !RegGetInt(kDontShowWelcomeName, &value) || value < 2;
}

void RunStartupSettingsChoice(SettingsTarget& host) {
    struct stat st;
    if (::stat(kStartupSettingsPath, &st) != 0) {
        LoadSettings(host, nullptr);
        host.CommInit(1);
        return;
    }
    // A partly unreadable file shows no box at start-up.
    LoadSettings(host, kStartupSettingsPath);
    Trace(".\\orvane.cfg loaded\n");
}

void RunExitPrompt(SettingsCommandHost& host) {
    if (host.LabelsModified() == 0) return;
    if (MsgBox(nullptr, MB_OKCANCEL, g_appName,
               "Save modified labels before exiting? (Cancel discards changes)") == IDOK) {
        OnSaveSettings(host);
    }
}
