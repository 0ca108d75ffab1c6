#include "platform/qt/dialog_font.h"

QFont DialogFont(const char* fontName, int pointSize) {
    // Every template names the same font, so the name only matters for a family it could
    // map to something else; today all names map to the one sans family.
    (void)fontName;
    const int points = pointSize > 0 ? pointSize : 10;
    QFont font(QString::fromLatin1(kTemplateFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize((kTemplateFontPixelsAtTenPoints * points + 5) / 10);
    return font;
}
