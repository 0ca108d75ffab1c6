// The template font must let every text of every template fit its control at 2 pixels per
// dialog unit; otherwise labels are cut off on screen.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include "platform/qt/dialog_font.h"
#include "res/templates.h"

namespace {

// Tells whether a control's text is drawn as a caption. Bitmap and icon statics hold a resource
// number instead, and edit controls are left out.
bool HoldsText(const ControlTemplate& c) {
    if (c.kind == ControlKind::Static) {
        const uint32_t type = c.style & 0x1F;
        return type != SS_BITMAP && type != SS_ICON;
    }
    return c.kind == ControlKind::Button;
}

TEST(DialogFont, IsTheInstalledSansAtItsPixelSize) {
    const QFont font = DialogFont("MS Sans Serif", 10);
    EXPECT_EQ(font.pixelSize(), kTemplateFontPixelsAtTenPoints);
    // QFontInfo reports the font really matched on this machine, while the QFont itself would only
    // repeat the name asked for.
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kTemplateFontFamily));
    EXPECT_FALSE(font.bold());
    // A size of 0 falls back to the ten-point size, and other sizes scale from it: 20 points gives
    // twice the pixels.
    EXPECT_EQ(DialogFont("MS Sans Serif", 0).pixelSize(), kTemplateFontPixelsAtTenPoints);
    EXPECT_EQ(DialogFont("MS Sans Serif", 20).pixelSize(), 2 * kTemplateFontPixelsAtTenPoints);
}

TEST(DialogFont, EveryTemplateTextFitsItsControl) {
    for (int id : {IDD_ABOUTBOX, IDD_ORVANE_DIALOG, IDD_LABEL_EDIT, IDD_WELCOME}) {
        const DialogTemplate* d = FindDialogTemplate(id);
        ASSERT_NE(d, nullptr);
        const QFontMetrics metrics(DialogFont(d->fontName, d->fontPoint));
        for (int i = 0; i < d->controlCount; ++i) {
            const ControlTemplate& c = d->controls[i];
            if (!HoldsText(c)) continue;
            QString text = QString::fromUtf8(c.text);
            // An ampersand marks the shortcut letter and takes no room itself, unless SS_NOPREFIX
            // makes it plain text.
            if (!(c.style & SS_NOPREFIX)) text.remove(QLatin1Char('&'));
            // At 2 pixels per unit, the label editor's OK button of 50 by 14 units leaves 100 by
            // 28 pixels for its text.
            EXPECT_LE(metrics.horizontalAdvance(text), 2 * c.cx) << id << ": " << c.text;
            EXPECT_LE(metrics.height(), 2 * c.cy) << id << ": " << c.text;
        }
    }
}

TEST(DialogFont, TheWidestLabelStillFitsAtTheLongestDefault) {
    const QFontMetrics metrics(DialogFont("MS Sans Serif", 10));
    // Label rectangles are 53..61 dialog units wide; these two are the longest defaults.
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Basic Init Error")), 2 * 61);
    // This label's rectangle is one unit narrower than the one above, which leaves 120 pixels
    // instead of 122.
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Relay 1 Reverse")), 2 * 60);
}

}  // namespace
