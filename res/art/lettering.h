// Hard-edged lettering in DejaVu Sans Bold, placed by its ink (the pixels it really covers)
// rather than by font metrics, so a text can be fitted to an exact pixel box.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace art {

// The pictures' lettering is DejaVu Sans Bold (fonts-dejavu-core).
inline constexpr char kLetteringFamily[] = "DejaVu Sans";

// True when the font the pictures are lettered in is installed.
bool LetteringFontAvailable();

enum class Fit {
    Natural,    // the largest size whose ink fits the box, centred in it
    FillWidth,  // as Natural, then letter-spaced until the ink spans the box's width
    Exact,      // widened (font stretch) and then snapped so the ink covers the whole box
};

// Draws `text` in `color` into `canvas` with its ink inside `box` (inclusive pixel rectangle),
// centred both ways. Returns the rectangle the ink covers.
QRect DrawLettering(QImage& canvas, const QRect& box, const QString& text, QRgb color,
                    Fit fit = Fit::Natural);

}  // namespace art
