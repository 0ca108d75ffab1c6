// The windows' message boxes, in the user's language, through the installed presenter
// (base/message_box.h): QMessageBox in the program, a script in the tests. Every box has the
// program's name as its caption and no owner but the window the user works in. Window's thread.
#pragma once

#include <QString>

// One OK button.
void ShowMessage(const QString& text);
// `text`, " -", a blank line and the system's words for `error` (an errno value).
void ShowError(int error, const QString& text);
// A question with two buttons, `accept` and `reject`; true for `accept`. Enter (and Escape)
// choose `reject` when `rejectIsDefault`.
bool Ask(const QString& text, const QString& accept, const QString& reject, bool rejectIsDefault);
