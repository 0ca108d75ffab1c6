// The label editor, product-information and About templates.
#include <gtest/gtest.h>

#include <QRect>

#include "res/templates.h"
#include "template_lookup.h"

namespace {

// QRect takes a corner, a width and a height here, so cx and cy are sizes and not the opposite
// corner. The numbers are dialog units, not pixels.
QRect RectOf(const ControlTemplate& c) { return QRect(c.x, c.y, c.cx, c.cy); }

// Compared with the whole style, so an extra flag, such as WS_VISIBLE, fails the test as surely as
// a lost one.
constexpr uint32_t kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

TEST(DialogTemplates, UnknownIdHasNone) {
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
    EXPECT_EQ(FindDialogTemplate(131), nullptr);
    // An id that belongs to a menu must not find a dialog either.
    EXPECT_EQ(FindDialogTemplate(IDR_MAINMENU), nullptr);
}

TEST(DialogTemplates, EveryDialogUsesTheTemplateFont) {
    for (int id : {IDD_ABOUTBOX, IDD_ORVANE_DIALOG, IDD_LABEL_EDIT, IDD_WELCOME}) {
        const DialogTemplate* d = FindDialogTemplate(id);
        // The pointer is used right below, so a missing template ends the test here, and the ids
        // after it are not looked at.
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->id, id);
        EXPECT_STREQ(d->fontName, "MS Sans Serif") << id;
        EXPECT_EQ(d->fontPoint, 10) << id;
        // A control without a caption needs an empty string, not null, because the text is read as
        // a C string elsewhere in these tests.
        for (int i = 0; i < d->controlCount; ++i) EXPECT_NE(d->controls[i].text, nullptr) << id;
    }
}

TEST(DialogTemplates, LabelEditor) {
    const DialogTemplate* d = FindDialogTemplate(IDD_LABEL_EDIT);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Orvane Label Editor");
    EXPECT_EQ(QRect(d->x, d->y, d->cx, d->cy), QRect(0, 0, 186, 34));
    EXPECT_EQ(d->style, kModal);  // not visible: centred over its owner when it opens
    EXPECT_EQ(d->menu, nullptr);
    ASSERT_EQ(d->controlCount, 4);
    // Controls are checked by their place in the table, so inserting or moving one shifts every
    // index below.
    const ControlTemplate* c = d->controls;
    EXPECT_EQ(c[0].id, 1);
    EXPECT_STREQ(c[0].text, "OK");
    EXPECT_EQ(c[0].style, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    EXPECT_EQ(RectOf(c[0]), QRect(134, 2, 50, 14));
    EXPECT_EQ(c[1].id, 2);
    EXPECT_STREQ(c[1].text, "Cancel");
    EXPECT_EQ(c[1].style, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    EXPECT_EQ(RectOf(c[1]), QRect(134, 18, 50, 14));
    EXPECT_EQ(c[2].id, 1001);
    EXPECT_EQ(c[2].kind, ControlKind::Edit);
    EXPECT_EQ(c[2].style, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    EXPECT_EQ(RectOf(c[2]), QRect(2, 2, 121, 14));
    EXPECT_EQ(c[3].id, 1002);
    EXPECT_STREQ(c[3].text, "Graph it?");
    // Both bits are masked but only one is expected: the check box must be disabled and also
    // hidden.
    EXPECT_EQ(c[3].style & (WS_VISIBLE | WS_DISABLED), WS_DISABLED);
    // The low four bits hold one button type as a number, not separate flags, so they are compared
    // as a whole. BS_AUTOCHECKBOX is 3 and shares a bit with BS_CHECKBOX, which is 2.
    EXPECT_EQ(c[3].style & 0xF, BS_AUTOCHECKBOX);
    EXPECT_EQ(RectOf(c[3]), QRect(2, 18, 121, 14));
}

TEST(DialogTemplates, Welcome) {
    const DialogTemplate* d = FindDialogTemplate(IDD_WELCOME);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Welcome to Orvane -- Product/Upgrade Information");
    EXPECT_EQ(QRect(d->x, d->y, d->cx, d->cy), QRect(0, 0, 259, 241));
    EXPECT_EQ(d->style, kModal);
    ASSERT_EQ(d->controlCount, 3);
    const ControlTemplate* c = d->controls;
    EXPECT_EQ(c[0].id, 1);
    EXPECT_STREQ(c[0].text, "Dismiss");
    EXPECT_EQ(c[0].style, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    EXPECT_EQ(RectOf(c[0]), QRect(103, 226, 50, 14));
    EXPECT_EQ(c[1].id, 1147);
    EXPECT_EQ(c[1].kind, ControlKind::Edit);
    EXPECT_EQ(c[1].style, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                              ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL);
    // The text box reaches the right edge of the dialog, 2 + 257 = 259, and ends at 223, three
    // units above the Dismiss button.
    EXPECT_EQ(RectOf(c[1]), QRect(2, 2, 257, 221));
    EXPECT_EQ(c[2].id, 1044);
    EXPECT_STREQ(c[2].text, "Don't show on start-up");
    // The full comparison has no WS_VISIBLE, so this check box must be hidden as well as disabled.
    EXPECT_EQ(c[2].style, WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX);
    EXPECT_EQ(RectOf(c[2]), QRect(2, 228, 91, 10));
}

TEST(DialogTemplates, About) {
    const DialogTemplate* d = FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "About Orvane");
    EXPECT_EQ(QRect(d->x, d->y, d->cx, d->cy), QRect(0, 0, 259, 228));
    EXPECT_EQ(d->style, kModal);
    ASSERT_EQ(d->controlCount, 17);

    const ControlTemplate* c = d->controls;
    EXPECT_EQ(c[0].style & 0xF, SS_ICON);
    // For an icon control the text is not a caption: it names the picture's resource by number, as
    // "143" and "144" do for the bitmaps below.
    EXPECT_STREQ(c[0].text, "141");
    EXPECT_EQ(RectOf(c[0]), QRect(7, 7, 20, 20));

    const ControlTemplate* ok = ControlById(*d, 1);
    ASSERT_NE(ok, nullptr);
    // Comparing addresses shows that the lookup by id returns the entry in the template's own
    // table, and that this entry is the fourth.
    EXPECT_EQ(ok, &c[3]);
    EXPECT_STREQ(ok->text, "OK");
    EXPECT_EQ(ok->style & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(RectOf(*ok), QRect(219, 7, 32, 14));

    const struct {
        const char* text;
        QRect rect;
        uint32_t align;
    } lines[] = {
        {"Orvane V1.0", {40, 7, 124, 8}, SS_LEFT | SS_NOPREFIX},
        {"Build 010", {40, 18, 135, 8}, SS_LEFT},
        {"and ...", {11, 150, 237, 8}, SS_CENTER},
        {"for their suggestions and assistance during this project.", {11, 203, 237, 9}, SS_CENTER},
        {"The author of this program would like to thank...", {11, 105, 237, 10}, SS_CENTER},
        {"Comments and Suggestions Welcome.", {14, 86, 237, 8}, SS_CENTER},
    };
    // These lines are found by their text, so their order in the table may change, but a changed
    // letter makes the lookup fail.
    for (const auto& line : lines) {
        const ControlTemplate* control = ControlByText(*d, line.text);
        ASSERT_NE(control, nullptr) << line.text;
        EXPECT_EQ(control->kind, ControlKind::Static) << line.text;
        EXPECT_EQ(RectOf(*control), line.rect) << line.text;
        // The mask is wider than the four type bits so that it takes in SS_NOPREFIX, 0x80. The
        // first line must have it and the others must not. SS_LEFT is 0, so "Build 010" must have
        // none of these eight bits set.
        EXPECT_EQ(control->style & 0xFF, line.align) << line.text;
    }

    const ControlTemplate* credits = ControlByText(*d, "Credits");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->kind, ControlKind::Button);
    EXPECT_EQ(credits->style & 0xF, BS_GROUPBOX);
    // BS_CENTER is made of two bits, those of BS_LEFT and BS_RIGHT, so a test for nonzero would
    // also accept a caption aligned to one side.
    EXPECT_EQ(credits->style & BS_CENTER, BS_CENTER);
    // The frame spans 66 to 221 downwards, so it encloses the thanks, both bitmaps and the last
    // line, which ends at 212.
    EXPECT_EQ(RectOf(*credits), QRect(7, 66, 245, 155));

    const ControlTemplate* mark1 = ControlByText(*d, "143");
    const ControlTemplate* mark2 = ControlByText(*d, "144");
    ASSERT_TRUE(mark1 != nullptr && mark2 != nullptr);
    EXPECT_EQ(mark1->style & 0xF, SS_BITMAP);
    EXPECT_TRUE(mark1->style & SS_CENTERIMAGE);
    EXPECT_EQ(RectOf(*mark1), QRect(11, 116, 237, 25));
    EXPECT_EQ(RectOf(*mark2), QRect(11, 158, 237, 36));
}

}  // namespace
