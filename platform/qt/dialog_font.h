// Maps the font a dialog template names to one a Debian desktop has. Templates are laid
// out at 2 pixels per dialog unit for "MS Sans Serif" 10 point; DejaVu Sans (fonts-dejavu-core)
// at 13 pixels is the largest size at which every template text fits its control: the
// instruction line of the main window, the widest text, takes 465 of its 478 pixels, and a
// line is 15 pixels high where labels give 18 and the About lines 16. Sizes scale with the
// template's points; weight stays normal.
#pragma once

#include <QFont>

inline constexpr char kTemplateFontFamily[] = "DejaVu Sans";
inline constexpr int kTemplateFontPixelsAtTenPoints = 13;

// The font for a template's `fontName` and `pointSize` (a size of 0 or less counts as 10).
QFont DialogFont(const char* fontName, int pointSize);
