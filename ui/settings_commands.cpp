#include "ui/settings_commands.h"

#include <cerrno>
#include <string>

#include "base/diag.h"
#include "base/message_box.h"
#include "session/user_settings.h"

namespace {

int RunSettingsDialog(FileDialogRunner& files, bool save, std::string& path) {
    // The Open dialog takes only an existing file; the Save dialog asks nothing before it
    // writes into one.
    const FileDialogOptions options{save, !save, kSettingsFilter, kSettingsDefaultExtension};
    path = kSettingsInitialName;
    const int answer = files.Run(options, path);
    Trace("settings dialog: answer %d, path [%s]\n", answer, path.c_str());
    return answer;
}

}  // namespace

void OnLoadSettings(SettingsTarget& target, FileDialogRunner& files) {
    std::string path;
    if (RunSettingsDialog(files, false, path) != IDOK) return;
    std::string problems;
    if (LoadSettings(target, path.c_str(), &problems)) return;
    const int error = errno;
    if (problems.empty()) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed loading from \"%s\"", path.c_str());
    } else {
        MsgBox(nullptr, MB_OK, g_appName, "Failed loading from \"%s\" -\n\n%s", path.c_str(),
               problems.c_str());
    }
}

void OnSaveSettings(SettingsTarget& target, FileDialogRunner& files) {
    std::string path;
    if (RunSettingsDialog(files, true, path) != IDOK) return;
    if (SaveSettings(target, path.c_str())) {
        target.SetLabelsModified(false);
    } else {
        const int error = errno;
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed saving to \"%s\"", path.c_str());
    }
}

void OnRestoreDefaults(SettingsTarget& target) { LoadSettings(target, nullptr); }

void RunExitPrompt(SettingsTarget& target, FileDialogRunner& files) {
    if (!target.LabelsModified()) return;
    if (MsgBox(nullptr, MB_OKCANCEL, g_appName,
               "Save modified labels before exiting? (Cancel discards changes)") == IDOK) {
        OnSaveSettings(target, files);
    }
}
