/*
 * Decides at start-up whether to show the product information and which settings to load, and at
 * exit whether to save changed labels.
 */
#include "mycfgstore/startup_choices.h"

#include <sys/stat.h>

#include "app/diag.h"
#include "mycfgstore/reg_prefs.h"
#include "mycfgstore/settings_file.h"

void RunWelcomeChoice(CfgHost& host) {
    int value = 0;
    // A value that cannot be read counts like one below 2, so the information is shown.
    if (!RegGetInt(kDontShowWelcomeName, &value) || value < 2) host.ShowProductInfo();
}

void RunStartupSettingsChoice(CfgHost& host) {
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

void RunExitPrompt(CfgHost& host) {
    if (host.LabelsModified() == 0) return;
    if (MsgBox(nullptr, MB_OKCANCEL, g_appName,
               "Save modified labels before exiting? (Cancel discards changes)") == IDOK) {
        OnSaveSettings(host);
    }
}
