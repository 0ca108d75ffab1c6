// The main window's template: the control plan every other part addresses by ID, and how it
// lies over the dashboard picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstring>
#include <string>
#include <vector>

#include "link/default_labels.h"
#include "res/templates.h"
#include "template_lookup.h"

namespace {

const DialogTemplate& Main() {
    const DialogTemplate* dialog = FindDialogTemplate(IDD_ORVANE_DIALOG);
    if (dialog == nullptr) ADD_FAILURE() << "no template 130";
    return *dialog;
}

// Label k is control 1201 + k.
const char* const kDefaultLabels[45] = {
    "Tether Detect",   "No Data",       "Valid Rx",        "Basic Init Error", "Low Battery",
    "Basic Run Error", "Basic Run",     "Aux Fuse",        "PWM 1 Forward",    "PWM 1 Reverse",
    "PWM 2 Forward",   "PWM 2 Reverse", "Relay 1 Reverse", "Relay 1 Forward",  "Relay 2 Reverse",
    "Relay 2 Forward", "Switch 1",      "Switch 2",        "Switch 3",         "Switch 4",
    "Switch 5",        "Switch 6",      "Switch 7",        "Switch 8",         "Switch 9",
    "Switch 10",       "Switch 11",     "Switch 12",       "Switch 13",        "Switch 14",
    "Switch 15",       "Switch 16",     "Analog 1",        "Analog 2",         "Analog 3",
    "Analog 4",        "Analog 5",      "Analog 6",        "Analog 7",         "Port 2 Y-axis",
    "Port 1 Y-axis",   "Port 4 Y-axis", "Port 3 Y-axis",   "Port 2 Wheel",     "Port 1 Wheel",
};

// ControlByText compares the whole string, so any change of wording in the template has to be made
// here too.
const char kInstruction[] =
    "Double-click labels to redefine -- \"orvane.cfg\" loaded at start if present.";

TEST(MainTemplate, WindowProperties) {
    const DialogTemplate& d = Main();
    EXPECT_STREQ(d.caption, "Orvane V1.0.010");
    EXPECT_EQ(QRect(d.x, d.y, d.cx, d.cy), QRect(0, 0, 264, 261));
    // Compared for equality, not bit by bit, so an extra style flag fails just as a missing one
    // does.
    EXPECT_EQ(d.style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                           DS_MODALFRAME | DS_SETFOREGROUND | DS_SETFONT | DS_FIXEDSYS);
    EXPECT_STREQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontPoint, 10);
    // Compares addresses: the dialog must point at the very menu table that the lookup returns,
    // not at an equal copy.
    EXPECT_EQ(d.menu, FindMenuTemplate(IDR_MAINMENU));
}

TEST(MainTemplate, EveryPlannedIdOccursExactlyOnce) {
    const DialogTemplate& d = Main();
    // The plan is 2 + 48 + 45 = 95 IDs. Each must occur once, and the total below must be 96, so
    // an unplanned control cannot slip in unnoticed.
    std::vector<int> ids = {1003, 1005};
    for (int id = 1101; id <= 1148; ++id) ids.push_back(id);
    for (int id = 1201; id <= 1245; ++id) ids.push_back(id);
    for (int id : ids) EXPECT_EQ(ControlsWithId(d, id).size(), 1u) << id;
    // Plus the instruction line, and nothing else.
    EXPECT_EQ(d.controlCount, static_cast<int>(ids.size()) + 1);
    // The instruction line is found by its text because IDC_STATIC does not identify one control.
    // A null result means that the text is absent or occurs twice.
    const ControlTemplate* line = ControlByText(d, kInstruction);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->id, IDC_STATIC);
    EXPECT_EQ(QRect(line->x, line->y, line->cx, line->cy), QRect(13, 13, 239, 8));
    EXPECT_EQ(line->style, WS_VISIBLE | WS_GROUP | SS_CENTER);
}

TEST(MainTemplate, LedsAreHiddenPlaceholdersAndLabelsPlainGroupedText) {
    const DialogTemplate& d = Main();
    for (int n = 0; n < 32; ++n) {
        const ControlTemplate* led = ControlById(d, 1101 + n);
        ASSERT_NE(led, nullptr) << n;
        EXPECT_EQ(led->kind, ControlKind::Static) << n;
        // Equality with SS_BITMAP alone is what proves the LED hidden, since WS_VISIBLE would be
        // an extra bit.
        EXPECT_EQ(led->style, SS_BITMAP) << "LED " << n << " must be hidden";
        EXPECT_STREQ(led->text, "133") << n;
    }
    for (int k = 0; k < 45; ++k) {
        const ControlTemplate* label = ControlById(d, 1201 + k);
        ASSERT_NE(label, nullptr) << k;
        EXPECT_EQ(label->kind, ControlKind::Static) << k;
        // No SS_NOTIFY: a double-click over a label must reach the window.
        EXPECT_EQ(label->style, WS_VISIBLE | WS_GROUP | SS_LEFT) << k;
        EXPECT_STREQ(label->text, kDefaultLabels[k]) << k;
    }
    // These 13 fields have no WS_BORDER, unlike the three readouts checked in
    // OtherControlsHaveTheirStyles.
    for (int id = 1133; id <= 1145; ++id) {
        const ControlTemplate* field = ControlById(d, id);
        ASSERT_NE(field, nullptr) << id;
        EXPECT_EQ(field->kind, ControlKind::Edit) << id;
        EXPECT_EQ(field->style, WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL)
            << id;
    }
}

// The settings store restores labels from the shared table; a template text that differed
// would make Restore Defaults change a label the user never edited.
TEST(MainTemplate, LabelTextsAreTheSharedDefaultLabels) {
    const DialogTemplate& d = Main();
    for (int k = 0; k < kLabelCount; ++k) {
        const ControlTemplate* label = ControlById(d, 1201 + k);
        ASSERT_NE(label, nullptr) << k;
        EXPECT_STREQ(label->text, kDefaultLabels[k]) << k;
    }
}

TEST(MainTemplate, OtherControlsHaveTheirStyles) {
    const DialogTemplate& d = Main();
    const uint32_t readout =
        WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL;
    const struct {
        int id;
        ControlKind kind;
        // Position and size in dialog units, given as x, y, width and height rather than as two
        // corners.
        QRect rect;
        // The complete style word. Controls 1005 and 1003 carry WS_DISABLED and lack WS_VISIBLE,
        // so they exist in the dialog without being seen or used.
        uint32_t style;
    } cases[] = {
        {1146, ControlKind::Edit, {198, 233, 32, 15}, readout},
        {1147, ControlKind::Edit, {108, 233, 46, 15}, readout | ES_NUMBER},
        {1148, ControlKind::Edit, {30, 233, 32, 15}, readout | ES_NUMBER},
        {1005,
         ControlKind::Edit,
         {2, 6, 260, 10},
         WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL},
        {1003,
         ControlKind::ListBox,
         {2, 2, 260, 5},
         WS_DISABLED | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_NOSEL |
             LBS_NOINTEGRALHEIGHT},
    };
    for (const auto& c : cases) {
        const ControlTemplate* control = ControlById(d, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->kind, c.kind) << c.id;
        EXPECT_EQ(QRect(control->x, control->y, control->cx, control->cy), c.rect) << c.id;
        EXPECT_EQ(control->style, c.style) << c.id;
    }
}

TEST(MainTemplate, SampleRectangles) {
    const DialogTemplate& d = Main();
    // A sample in dialog units, picked across the groups. A label shares the row of its control:
    // LED 1113 and label 1213 are both at y 97. Analog labels start where their field ends, as 13
    // + 17 = 30 for 1133 and 1233.
    const struct {
        int id;
        QRect rect;
    } cases[] = {
        {1101, {13, 117, 8, 8}},   {1103, {13, 47, 8, 8}},    {1113, {97, 97, 8, 8}},
        {1114, {97, 87, 8, 8}},    {1121, {181, 91, 8, 8}},   {1132, {181, 215, 8, 8}},
        {1201, {23, 117, 61, 9}},  {1204, {23, 77, 61, 9}},   {1213, {108, 97, 60, 9}},
        {1225, {192, 137, 60, 9}}, {1232, {192, 215, 60, 9}}, {1133, {13, 155, 17, 9}},
        {1139, {13, 215, 17, 9}},  {1233, {30, 155, 54, 9}},  {1140, {97, 180, 18, 9}},
        {1142, {97, 215, 18, 9}},  {1145, {97, 165, 18, 9}},  {1240, {115, 180, 53, 9}},
        {1245, {115, 165, 53, 9}},
    };
    for (const auto& c : cases) {
        const ControlTemplate* control = ControlById(d, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(QRect(control->x, control->y, control->cx, control->cy), c.rect) << c.id;
    }
}

// The order of the template's control array, which the tests below take as the order of creation.
std::vector<int> CreationOrder(const DialogTemplate& d) {
    std::vector<int> order;
    for (int i = 0; i < d.controlCount; ++i) order.push_back(d.controls[i].id);
    return order;
}

TEST(MainTemplate, CreationOrderFollowsThePanels) {
    const std::vector<int> order = CreationOrder(Main());
    ASSERT_GE(order.size(), 20u);
    const std::vector<int> first(order.begin(), order.begin() + 8);
    EXPECT_EQ(first, (std::vector<int>{1005, 1003, 1203, 1103, 1202, 1102, 1205, 1105}));
    // The tail holds six fields of the last axis panel, their six labels in the same order, the
    // three readouts and finally the instruction line.
    const std::vector<int> last(order.end() - 16, order.end());
    EXPECT_EQ(last, (std::vector<int>{1141, 1145, 1140, 1144, 1143, 1142, 1241, 1245, 1240, 1244,
                                      1243, 1242, 1146, 1147, 1148, IDC_STATIC}));
    // Each LED directly after its label, panel by panel top to bottom.
    const std::vector<int> leds(order.begin() + 2, order.begin() + 66);
    // Entry i is the offset of the pair at position i from the top, as numbers do not follow the
    // rows everywhere. Position 0 holds 2, so label 1203 and LED 1103 come first; position 7 holds
    // 0, giving 1201 and 1101.
    const int visual[32] = {2,  1,  4,  3,  5,  6,  7,  0,  8,  9,  10, 11, 13, 12, 15, 14,
                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(leds[2 * i], 1201 + visual[i]) << i;
        EXPECT_EQ(leds[2 * i + 1], 1101 + visual[i]) << i;
    }
}

TEST(MainTemplate, TabVisitsTheFieldsInPanelOrder) {
    const DialogTemplate& d = Main();
    std::vector<int> tabStops;
    for (int i = 0; i < d.controlCount; ++i) {
        const uint32_t style = d.controls[i].style;
        // Dialog keyboard navigation passes over hidden and disabled controls, so the tab-stop bit
        // alone is not enough. Without the other two tests, 1005 and 1003 would head the list.
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            tabStops.push_back(d.controls[i].id);
    }
    // Tab order follows creation order, not the IDs, which is why 1141 and 1145 come before 1140.
    // Moving a field in the control array changes this list.
    EXPECT_EQ(tabStops, (std::vector<int>{1133, 1134, 1135, 1136, 1137, 1138, 1139, 1141, 1145,
                                          1140, 1144, 1143, 1142, 1146, 1147, 1148}));
}

// At 2 pixels per dialog unit.
QRect Pixels(const ControlTemplate& c, bool isLed) {
    // An LED takes the 15-pixel width of its bitmap instead of the 16 that its 8 units would give.
    // Control 1101 at (13, 117) becomes x 26, y 234, width 15 and height 16.
    return QRect(2 * c.x, 2 * c.y, isLed ? 15 : 2 * c.cx, 2 * c.cy);
}

TEST(MainTemplate, EachGroupSitsInsideItsPanelBelowTheTitle) {
    const DialogTemplate& d = Main();
    const struct {
        // Derived from the picture's panels by leaving out the two-pixel lines: frame (14, 45) to
        // (175, 258) with its title line at 89 gives (16, 91) to (173, 256).
        QRect inner;  // inside the outline, below the title line
        // First and last control ID of the group, both inclusive, not a full list.
        std::vector<int> ids;
    } panels[] = {
        {QRect(QPoint(16, 91), QPoint(173, 256)), {1101, 1108}},
        {QRect(QPoint(184, 91), QPoint(341, 256)), {1109, 1116}},
        {QRect(QPoint(352, 91), QPoint(509, 458)), {1117, 1132}},
        {QRect(QPoint(16, 307), QPoint(173, 456)), {1133, 1139}},
        {QRect(QPoint(184, 307), QPoint(341, 456)), {1140, 1145}},
    };
    for (const auto& panel : panels) {
        for (int id = panel.ids[0]; id <= panel.ids[1]; ++id) {
            const ControlTemplate* control = ControlById(d, id);
            // A label's ID is its control's ID plus 100, for LEDs and fields alike.
            const ControlTemplate* label = ControlById(d, id + 100);
            ASSERT_TRUE(control != nullptr && label != nullptr) << id;
            // IDs up to 1132 are LEDs and take the bitmap width; later ones use the width from the
            // template.
            EXPECT_TRUE(panel.inner.contains(Pixels(*control, id <= 1132))) << id;
            EXPECT_TRUE(panel.inner.contains(Pixels(*label, false))) << id + 100;
        }
    }
}

TEST(MainTemplate, ReadoutBoxesCoverThePicturesBoxes) {
    const DialogTemplate& d = Main();
    const struct {
        int id;
        QRect pictureBox;
    } cases[] = {
        {1148, QRect(QPoint(67, 466), QPoint(115, 492))},
        {1147, QRect(QPoint(223, 466), QPoint(303, 493))},
        {1146, QRect(QPoint(407, 466), QPoint(455, 493))},
    };
    for (const auto& c : cases) {
        const ControlTemplate* box = ControlById(d, c.id);
        ASSERT_NE(box, nullptr);
        // The control may be larger than the drawn box but must not leave any of it showing.
        // Control 1148 spans (60, 466) to (123, 495), which contains (67, 466) to (115, 492).
        EXPECT_TRUE(Pixels(*box, false).contains(c.pictureBox)) << c.id;
    }
}

TEST(MainTemplate, PictureCoversTheClientArea) {
    const DialogTemplate& d = Main();
    const QImage picture(QStringLiteral(":/orvane/142.png"));
    // At two pixels per unit the client area is 528 by 522, and the picture is 530 by 527. A
    // picture that failed to load has width 0 and fails here.
    EXPECT_GE(picture.width(), 2 * d.cx);
    EXPECT_GE(picture.height(), 2 * d.cy);
}

}  // namespace
