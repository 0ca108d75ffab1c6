// The program-wide dialog colours: every dialog, its static texts and its read-only fields
// paint with one background and one text colour. Menus keep the system's look. Call once on
// the GUI thread after the QApplication exists, before any dialog is built.
#pragma once

#include <QColor>

void SetDialogColors(const QColor& background, const QColor& text);
