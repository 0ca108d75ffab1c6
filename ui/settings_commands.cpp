#include "ui/settings_commands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <string>

#include "base/diag.h"
#include "session/user_settings.h"
#include "ui/boxes.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("SettingsCommands", text); }

bool RunSettingsDialog(FileDialogRunner& files, bool save, const std::string& startupPath,
                       std::string& path) {
    // The Open dialog takes only an existing file; the Save dialog asks nothing before it
    // writes into one.
    FileDialogOptions options;
    options.save = save;
    options.fileMustExist = !save;
    options.filter = SettingsFileFilter();
    options.defaultExtension = QString::fromLatin1(kSettingsDefaultExtension);
    const QFileInfo startup(QString::fromStdString(startupPath));
    options.folder = startup.absolutePath();
    options.title = (save ? Tr("Save Settings — %1 is applied at start")
                          : Tr("Load Settings — %1 is applied at start"))
                        .arg(startup.absoluteFilePath());
    path = startup.fileName().isEmpty() ? std::string(kSettingsInitialName)
                                        : startup.fileName().toStdString();
    const bool chosen = files.Run(options, path);
    Trace("settings dialog: answer %d, path [%s]\n", chosen ? 1 : 2, path.c_str());
    return chosen;
}

}  // namespace

QString SettingsFileFilter() {
    return Tr("Dashboard Settings (*.cfg)") + QStringLiteral(";;") + Tr("All Files (*)");
}

bool OnLoadSettings(SettingsTarget& target, FileDialogRunner& files,
                    const std::string& startupPath) {
    std::string path;
    if (!RunSettingsDialog(files, false, startupPath, path)) return false;
    std::string problems;
    if (LoadSettings(target, path.c_str(), &problems)) return true;
    const int error = errno;
    const QString failed = Tr("Failed loading from \"%1\"").arg(QString::fromStdString(path));
    if (problems.empty()) {
        ShowError(error, failed);
        return false;
    }
    ShowMessage(failed + QStringLiteral(" -\n\n") + QString::fromStdString(problems));
    // Not a settings file at all: nothing was applied. Otherwise the values that could be were.
    return error != EINVAL;
}

bool OnSaveSettings(SettingsTarget& target, FileDialogRunner& files, const std::string& startupPath,
                    std::string* saved) {
    std::string path;
    if (!RunSettingsDialog(files, true, startupPath, path)) return false;
    if (!SaveSettings(target, path.c_str())) {
        const int error = errno;
        ShowError(error, Tr("Failed saving to \"%1\"").arg(QString::fromStdString(path)));
        return false;
    }
    target.SetLabelsModified(false);
    if (saved != nullptr) *saved = path;
    return true;
}

// A null path, in place of a file's, asks for the defaults.
void OnRestoreDefaults(SettingsTarget& target) { LoadSettings(target, nullptr); }

void RunExitPrompt(SettingsTarget& target, FileDialogRunner& files,
                   const std::string& startupPath) {
    if (!target.LabelsModified()) return;
    if (Ask(Tr("Save modified labels before exiting? (Cancel discards changes)"), Tr("OK"),
            Tr("Cancel"), false)) {
        OnSaveSettings(target, files, startupPath);
    }
}
