// The File menu's settings commands and the exit prompt, with their file dialogs and boxes:
// File > Load Settings..., Save Settings..., Restore Defaults, and "Save modified labels before
// exiting?". They work on the session (its labels, display rate and port) through the settings
// file (settings/settings_file.h). The file dialogs start where start-up looks for the settings
// file (`startupPath`), offering its name, and say so. Window's thread only.
#pragma once

#include <string>

#include "platform/qt/file_dialog.h"
#include "session/user_settings.h"

// The file dialogs' filter for settings files: "Dashboard Settings (*.cfg)", then all files.
QString SettingsFileFilter();

// True when settings of the file chosen were applied, all or some of them.
bool OnLoadSettings(SettingsTarget& target, FileDialogRunner& files,
                    const std::string& startupPath);
// True when the settings were saved, into `saved` when given.
bool OnSaveSettings(SettingsTarget& target, FileDialogRunner& files, const std::string& startupPath,
                    std::string* saved = nullptr);
void OnRestoreDefaults(SettingsTarget& target);

// When labels were edited, asks whether to save them (OK/Cancel box) and on OK runs the Save
// Settings command.
void RunExitPrompt(SettingsTarget& target, FileDialogRunner& files, const std::string& startupPath);
