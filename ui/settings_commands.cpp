#include "ui/settings_commands.h"

#include <cerrno>
#include <string>

#include "base/diag.h"
#include "base/message_box.h"
#include "settings/settings_file.h"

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

void OnLoadSettings(LinkSession& session, FileDialogRunner& files) {
    std::string path;
    if (RunSettingsDialog(files, false, path) != IDOK) return;
    std::string problems;
    if (LoadSettings(session, path.c_str(), &problems)) return;
    const int error = errno;
    if (problems.empty()) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed loading from \"%s\"", path.c_str());
    } else {
        MsgBox(nullptr, MB_OK, g_appName, "Failed loading from \"%s\" -\n\n%s", path.c_str(),
               problems.c_str());
    }
}

void OnSaveSettings(LinkSession& session, FileDialogRunner& files) {
    std::string path;
    if (RunSettingsDialog(files, true, path) != IDOK) return;
    if (SaveSettings(session, path.c_str())) {
        session.labels().SetModified(false);
    } else {
        const int error = errno;
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed saving to \"%s\"", path.c_str());
    }
}

void OnRestoreDefaults(LinkSession& session) { LoadSettings(session, nullptr); }

void RunExitPrompt(LinkSession& session, FileDialogRunner& files) {
    if (!session.labels().modified()) return;
    if (MsgBox(nullptr, MB_OKCANCEL, g_appName,
               "Save modified labels before exiting? (Cancel discards changes)") == IDOK) {
        OnSaveSettings(session, files);
    }
}
