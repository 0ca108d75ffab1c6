// The File menu's settings commands and the exit prompt, with their file dialogs and boxes:
// File > Load Settings..., Save Settings..., Restore Defaults, and "Save modified labels before
// exiting?". They work on the session (its labels, display rate and port) through the settings
// file (settings/settings_file.h). Window's thread only.
#pragma once

#include "platform/qt/file_dialog.h"
#include "session/user_settings.h"

void OnLoadSettings(SettingsTarget& target, FileDialogRunner& files);
void OnSaveSettings(SettingsTarget& target, FileDialogRunner& files);
void OnRestoreDefaults(SettingsTarget& target);

// When labels were edited, asks whether to save them (OK/Cancel box) and on OK runs the Save
// Settings command.
void RunExitPrompt(SettingsTarget& target, FileDialogRunner& files);
