// The File menu's settings commands and the exit prompt, with their file dialogs and boxes:
// File > Load Settings..., Save Settings..., Restore Defaults, and "Save modified labels before
// exiting?". They work on the session (its labels, display rate and port) through the settings
// file (settings/settings_file.h). Window's thread only.
#pragma once

#include "platform/qt/file_dialog.h"
#include "session/link_session.h"

void OnLoadSettings(LinkSession& session, FileDialogRunner& files);
void OnSaveSettings(LinkSession& session, FileDialogRunner& files);
void OnRestoreDefaults(LinkSession& session);

// When labels were edited, asks whether to save them (OK/Cancel box) and on OK runs the Save
// Settings command.
void RunExitPrompt(LinkSession& session, FileDialogRunner& files);
