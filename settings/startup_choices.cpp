#include "settings/startup_choices.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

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
    if (::stat(kStartupSettingsPath, &st) == 0) {
        // No box at start-up: values that could not be applied are left out, and a file that
        // cannot be read at all counts as missing.
        std::string problems;
        if (LoadSettings(host, kStartupSettingsPath, &problems) || !problems.empty()) {
            Trace(".\\orvane.cfg loaded\n");
            return;
        }
        Trace(".\\orvane.cfg could not be read (%s); using the defaults\n", std::strerror(errno));
    }
    LoadSettings(host, nullptr);
    host.CommInit(1);
}

void RunExitPrompt(SettingsCommandHost& host) {
    if (host.LabelsModified() == 0) return;
    if (MsgBox(nullptr, MB_OKCANCEL, g_appName,
               "Save modified labels before exiting? (Cancel discards changes)") == IDOK) {
        OnSaveSettings(host);
    }
}
