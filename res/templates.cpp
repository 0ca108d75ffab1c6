// The dialog templates: the main window (130), the label editor (132), the product note (145)
// and the About window (100). Controls are listed in creation order, which is also Tab order.
#include "res/templates.h"

#include <cstddef>

#include "base/diag.h"
#include "base/message_box.h"
#include "base/version.h"

namespace {

constexpr uint32_t kLedStyle = SS_BITMAP;  // hidden: only its rectangle is used
constexpr uint32_t kLabelStyle = WS_VISIBLE | WS_GROUP | SS_LEFT;
// Read-only text can still be selected, and WS_TABSTOP lets the keyboard reach it. The boxes below
// the panels add a border to this style.
constexpr uint32_t kFieldStyle = WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL;
constexpr uint32_t kReadoutStyle = kFieldStyle | WS_BORDER;

// LED n (0..31), read-out n (32..44) and the label of either: controls 1101 + n, 1201 + n.
constexpr ControlTemplate Led(int n, int x, int y) {
    // The text is the number of IDB_LED_GREY written as a string. At the picture's two pixels per
    // dialog unit, 8 units give 16 pixels, room for a 15-pixel lamp.
    return {ControlKind::Static, IDC_LED0 + n, x, y, 8, 8, kLedStyle, "133"};
}
constexpr ControlTemplate Label(int n, int x, int y, int cx, const char* text) {
    return {ControlKind::Static, IDC_LABEL0 + n, x, y, cx, 9, kLabelStyle, text};
}
constexpr ControlTemplate Field(int n, int x, int y, int cx) {
    // n counts from the first LED, not from the first read-out: Field(32, ...) gets 1133, which is
    // IDC_FIELD0. The last free value is 44, since 45 would give 1146, the ID of the voltage box.
    return {ControlKind::Edit, IDC_LED0 + n, x, y, cx, 9, kFieldStyle, ""};
}
constexpr ControlTemplate Centred(int x, int y, int cx, int cy, const char* text) {
    // The shared IDC_STATIC means such a text cannot be told from its neighbours by ID, so this
    // suits wording that stays fixed.
    return {ControlKind::Static, IDC_STATIC, x, y, cx, cy, WS_VISIBLE | SS_CENTER, text};
}
constexpr ControlTemplate Left(int x, int y, int cx, const char* text) {
    return {ControlKind::Static, IDC_STATIC, x, y, cx, 8, WS_VISIBLE | SS_LEFT, text};
}

// Positions are dialog units and have to agree with the panels and boxes in picture.cpp at two
// pixels per unit. The first LED row at y 47 lands on pixel 94, just under the title line at 89,
// and the voltage box at y 233 lands on pixel 466, the top of its drawn frame. The number given to
// Led, Label and Field sets the ID, so rows may stand out of numeric order, as LED 13 above LED 12
// does. Moving an entry within the list changes Tab order but not which signal it stands for.
constexpr ControlTemplate kMainControls[] = {
    {ControlKind::Edit, IDC_STATS, 2, 6, 260, 10,
     WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL, ""},
    {ControlKind::ListBox, IDC_LOG, 2, 2, 260, 5,
     WS_DISABLED | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_NOSEL |
         LBS_NOINTEGRALHEIGHT,
     ""},

    // ROBOT CONTROLLER, top to bottom.
    Label(2, 23, 47, 61, "Valid Rx"),
    Led(2, 13, 47),
    Label(1, 23, 57, 61, "No Data"),
    Led(1, 13, 57),
    Label(4, 23, 67, 61, "Low Battery"),
    Led(4, 13, 67),
    Label(3, 23, 77, 61, "Basic Init Error"),
    Led(3, 13, 77),
    Label(5, 23, 87, 61, "Basic Run Error"),
    Led(5, 13, 87),
    Label(6, 23, 97, 61, "Basic Run"),
    Led(6, 13, 97),
    Label(7, 23, 107, 61, "Aux Fuse"),
    Led(7, 13, 107),
    Label(0, 23, 117, 61, "Tether Detect"),
    Led(0, 13, 117),

    // ROBOT FEEDBACK: each relay's Forward stands above its Reverse.
    Label(8, 108, 47, 60, "PWM 1 Forward"),
    Led(8, 97, 47),
    Label(9, 108, 57, 60, "PWM 1 Reverse"),
    Led(9, 97, 57),
    Label(10, 108, 67, 60, "PWM 2 Forward"),
    Led(10, 97, 67),
    Label(11, 108, 77, 60, "PWM 2 Reverse"),
    Led(11, 97, 77),
    Label(13, 108, 87, 60, "Relay 1 Forward"),
    Led(13, 97, 87),
    Label(12, 108, 97, 60, "Relay 1 Reverse"),
    Led(12, 97, 97),
    Label(15, 108, 107, 60, "Relay 2 Forward"),
    Led(15, 97, 107),
    Label(14, 108, 117, 60, "Relay 2 Reverse"),
    Led(14, 97, 117),

    // ROBOT DIGITAL INPUT: four groups of four.
    Label(16, 192, 47, 60, "Switch 1"),
    Led(16, 181, 47),
    Label(17, 192, 57, 60, "Switch 2"),
    Led(17, 181, 57),
    Label(18, 192, 67, 60, "Switch 3"),
    Led(18, 181, 67),
    Label(19, 192, 77, 60, "Switch 4"),
    Led(19, 181, 77),
    Label(20, 192, 91, 60, "Switch 5"),
    Led(20, 181, 91),
    Label(21, 192, 101, 60, "Switch 6"),
    Led(21, 181, 101),
    Label(22, 192, 111, 60, "Switch 7"),
    Led(22, 181, 111),
    Label(23, 192, 121, 60, "Switch 8"),
    Led(23, 181, 121),
    Label(24, 192, 137, 60, "Switch 9"),
    Led(24, 181, 137),
    Label(25, 192, 147, 60, "Switch 10"),
    Led(25, 181, 147),
    Label(26, 192, 157, 60, "Switch 11"),
    Led(26, 181, 157),
    Label(27, 192, 167, 60, "Switch 12"),
    Led(27, 181, 167),
    Label(28, 192, 185, 60, "Switch 13"),
    Led(28, 181, 185),
    Label(29, 192, 195, 60, "Switch 14"),
    Led(29, 181, 195),
    Label(30, 192, 205, 60, "Switch 15"),
    Led(30, 181, 205),
    Label(31, 192, 215, 60, "Switch 16"),
    Led(31, 181, 215),

    // ROBOT ANALOG INPUT.
    Field(32, 13, 155, 17),
    Field(33, 13, 165, 17),
    Field(34, 13, 175, 17),
    Field(35, 13, 185, 17),
    Field(36, 13, 195, 17),
    Field(37, 13, 205, 17),
    Field(38, 13, 215, 17),
    Label(32, 30, 155, 54, "Analog 1"),
    Label(33, 30, 165, 54, "Analog 2"),
    Label(34, 30, 175, 54, "Analog 3"),
    Label(35, 30, 185, 54, "Analog 4"),
    Label(36, 30, 195, 54, "Analog 5"),
    Label(37, 30, 205, 54, "Analog 6"),
    Label(38, 30, 215, 54, "Analog 7"),

    // OPERATOR INTFC ANALOG, top to bottom.
    Field(40, 97, 155, 18),
    Field(44, 97, 165, 18),
    Field(39, 97, 180, 18),
    Field(43, 97, 190, 18),
    Field(42, 97, 205, 18),
    Field(41, 97, 215, 18),
    Label(40, 115, 155, 53, "Port 1 Y-axis"),
    Label(44, 115, 165, 53, "Port 1 Wheel"),
    Label(39, 115, 180, 53, "Port 2 Y-axis"),
    Label(43, 115, 190, 53, "Port 2 Wheel"),
    Label(42, 115, 205, 53, "Port 3 Y-axis"),
    Label(41, 115, 215, 53, "Port 4 Y-axis"),

    // Voltage, team number and channel boxes over the picture's read-out boxes.
    {ControlKind::Edit, IDC_VOLTAGE, 198, 233, 32, 15, kReadoutStyle, ""},
    {ControlKind::Edit, IDC_TEAM, 108, 233, 46, 15, kReadoutStyle | ES_NUMBER, ""},
    {ControlKind::Edit, IDC_CHANNEL, 30, 233, 32, 15, kReadoutStyle | ES_NUMBER, ""},

    {ControlKind::Static, IDC_STATIC, 13, 13, 239, 8, WS_VISIBLE | WS_GROUP | SS_CENTER,
     "Double-click labels to redefine -- \"orvane.cfg\" loaded at start if present."},
};

// OK is the default button and stands first, so it also leads the Tab order, ahead of the text
// box. The check box has no WS_VISIBLE and is disabled, but it still takes up the row under the
// text box, which the dialog's height of 34 includes.
constexpr ControlTemplate kLabelEditControls[] = {
    {ControlKind::Button, IDOK, 134, 2, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"},
    {ControlKind::Button, IDCANCEL, 134, 18, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
     "Cancel"},
    {ControlKind::Edit, IDC_LABEL_TEXT, 2, 2, 121, 14,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, ""},
    {ControlKind::Button, IDC_GRAPH_CHECK, 2, 18, 121, 14,
     WS_DISABLED | WS_TABSTOP | BS_AUTOCHECKBOX, "Graph it?"},
};

// IDC_INFO_EDIT has the same value, 1147, as IDC_TEAM in the main window, so a control must be
// looked up within its own dialog. The text box is empty here and scrolls both ways, because
// ES_AUTOHSCROLL keeps long lines unwrapped. The only visible button is Dismiss, which carries
// IDOK.
constexpr ControlTemplate kWelcomeControls[] = {
    {ControlKind::Button, IDOK, 103, 226, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
     "Dismiss"},
    {ControlKind::Edit, IDC_INFO_EDIT, 2, 2, 257, 221,
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
         ES_AUTOVSCROLL | ES_AUTOHSCROLL,
     ""},
    {ControlKind::Button, IDC_DONTSHOW_CHECK, 2, 228, 91, 10,
     WS_DISABLED | WS_TABSTOP | BS_AUTOCHECKBOX, "Don't show on start-up"},
};

// The coordinates, not the list order, decide where a line appears: the rows inside the Credits
// frame are listed out of sequence, and the frame itself comes after some of them. The strings
// 141, 143 and 144 are IDR_MAINFRAME, IDB_WORDMARK1 and IDB_WORDMARK2 as text and must follow
// those constants if they change. SS_NOPREFIX shows an ampersand in the version name as it is.
// __DATE__ is the day this source was last compiled, which an incremental build can leave older
// than the program.
constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Static, IDC_STATIC, 7, 7, 20, 20, WS_VISIBLE | SS_ICON, "141"},
    {ControlKind::Static, IDC_STATIC, 40, 7, 124, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
     kVersionName},
    Left(40, 28, 208, "Copyright (C) 2026 The Orvane developers"),
    {ControlKind::Button, IDOK, 219, 7, 32, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK"},
    Left(40, 49, 208, "Built " __DATE__),
    Left(40, 18, 135, kVersionBuild),
    {ControlKind::Static, IDC_STATIC, 11, 116, 237, 25, WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE,
     "143"},
    {ControlKind::Static, IDC_STATIC, 11, 158, 237, 36, WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE,
     "144"},
    Centred(11, 142, 237, 8, "www.open-tools.example"),
    Centred(11, 193, 237, 9, "www.field-crew.example"),
    {ControlKind::Button, IDC_STATIC, 7, 66, 245, 155, WS_VISIBLE | BS_GROUPBOX | BS_CENTER,
     "Credits"},
    Centred(11, 150, 237, 8, "and ..."),
    Centred(11, 203, 237, 9, "for their suggestions and assistance during this project."),
    Centred(11, 77, 237, 10, "Designed and built by the Orvane developers"),
    Centred(11, 105, 237, 10, "The author of this program would like to thank..."),
    Centred(14, 86, 237, 8, "Comments and Suggestions Welcome."),
    Centred(11, 95, 237, 8, "Additional tools will be announced on the OPEN TOOLS web site."),
};

// Takes the array by reference so its length is deduced. A control added to a list is counted
// without further edits, and passing a plain pointer does not compile.
template <std::size_t N>
constexpr int CountOf(const ControlTemplate (&)[N]) {
    return static_cast<int>(N);
}

// Unlike the main window's style this has no WS_VISIBLE and no minimize box.
constexpr uint32_t kSecondaryStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Each row holds the address of its control list, which loses the length, so the count is stored
// beside it and must come from the same array. Only the main window has a menu; the others pass
// null there.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ORVANE_DIALOG, kVersionTitle, 0, 0, 264, 261,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
         DS_SETFOREGROUND | DS_SETFONT | DS_FIXEDSYS,
     "MS Sans Serif", 10, kMainMenu, kMainControls, CountOf(kMainControls)},
    {IDD_LABEL_EDIT, "Orvane Label Editor", 0, 0, 186, 34, kSecondaryStyle, "MS Sans Serif", 10,
     nullptr, kLabelEditControls, CountOf(kLabelEditControls)},
    {IDD_WELCOME, "Welcome to Orvane -- Product/Upgrade Information", 0, 0, 259, 241,
     kSecondaryStyle, "MS Sans Serif", 10, nullptr, kWelcomeControls, CountOf(kWelcomeControls)},
    {IDD_ABOUTBOX, "About Orvane", 0, 0, 259, 228, kSecondaryStyle, "MS Sans Serif", 10, nullptr,
     kAboutControls, CountOf(kAboutControls)},
};

}  // namespace

// Null for any ID but 129. The caller gets the first row and reads on until the row that starts
// with -1.
const MenuItemTemplate* FindMenuTemplate(int id) {
    return id == IDR_MAINMENU ? kMainMenu : nullptr;
}

// Returns a pointer into the constant table, valid for the whole run and not to be freed, or null
// when no dialog has the ID. IDs must stay unique in kDialogs, because the first match wins.
const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs) {
        if (dialog.id == id) return &dialog;
    }
    return nullptr;
}
