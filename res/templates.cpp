// The dialog templates: the main window (130), the label editor (132), the product note (145)
// and the About window (100). Controls are listed in creation order, which is also Tab order.
#include <cstddef>

#include "res/dialog_template.h"

namespace {

constexpr uint32_t kLedStyle = SS_BITMAP;  // hidden: only its rectangle is used
constexpr uint32_t kLabelStyle = WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr uint32_t kFieldStyle = WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL;
constexpr uint32_t kReadoutStyle = kFieldStyle | WS_BORDER;

constexpr ControlTemplate Led(int id, int x, int y) {
    return {ControlKind::Static, id, x, y, 8, 8, kLedStyle, "133"};
}
constexpr ControlTemplate Label(int id, int x, int y, int cx, const char* text) {
    return {ControlKind::Static, id, x, y, cx, 9, kLabelStyle, text};
}
constexpr ControlTemplate Field(int id, int x, int y, int cx) {
    return {ControlKind::Edit, id, x, y, cx, 9, kFieldStyle, ""};
}
constexpr ControlTemplate Centred(int x, int y, int cx, int cy, const char* text) {
    return {ControlKind::Static, IDC_STATIC, x, y, cx, cy, WS_VISIBLE | SS_CENTER, text};
}
constexpr ControlTemplate Left(int x, int y, int cx, const char* text) {
    return {ControlKind::Static, IDC_STATIC, x, y, cx, 8, WS_VISIBLE | SS_LEFT, text};
}

constexpr ControlTemplate kMainControls[] = {
    {ControlKind::Edit, 1005, 2, 6, 260, 10,
     WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL, ""},
    {ControlKind::ListBox, 1003, 2, 2, 260, 5,
     WS_DISABLED | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_NOSEL |
         LBS_NOINTEGRALHEIGHT,
     ""},

    // ROBOT CONTROLLER, top to bottom.
    Label(1203, 23, 47, 61, "Valid Rx"),
    Led(1103, 13, 47),
    Label(1202, 23, 57, 61, "No Data"),
    Led(1102, 13, 57),
    Label(1205, 23, 67, 61, "Low Battery"),
    Led(1105, 13, 67),
    Label(1204, 23, 77, 61, "Basic Init Error"),
    Led(1104, 13, 77),
    Label(1206, 23, 87, 61, "Basic Run Error"),
    Led(1106, 13, 87),
    Label(1207, 23, 97, 61, "Basic Run"),
    Led(1107, 13, 97),
    Label(1208, 23, 107, 61, "Aux Fuse"),
    Led(1108, 13, 107),
    Label(1201, 23, 117, 61, "Tether Detect"),
    Led(1101, 13, 117),

    // ROBOT FEEDBACK: each relay's Forward stands above its Reverse.
    Label(1209, 108, 47, 60, "PWM 1 Forward"),
    Led(1109, 97, 47),
    Label(1210, 108, 57, 60, "PWM 1 Reverse"),
    Led(1110, 97, 57),
    Label(1211, 108, 67, 60, "PWM 2 Forward"),
    Led(1111, 97, 67),
    Label(1212, 108, 77, 60, "PWM 2 Reverse"),
    Led(1112, 97, 77),
    Label(1214, 108, 87, 60, "Relay 1 Forward"),
    Led(1114, 97, 87),
    Label(1213, 108, 97, 60, "Relay 1 Reverse"),
    Led(1113, 97, 97),
    Label(1216, 108, 107, 60, "Relay 2 Forward"),
    Led(1116, 97, 107),
    Label(1215, 108, 117, 60, "Relay 2 Reverse"),
    Led(1115, 97, 117),

    // ROBOT DIGITAL INPUT: four groups of four.
    Label(1217, 192, 47, 60, "Switch 1"),
    Led(1117, 181, 47),
    Label(1218, 192, 57, 60, "Switch 2"),
    Led(1118, 181, 57),
    Label(1219, 192, 67, 60, "Switch 3"),
    Led(1119, 181, 67),
    Label(1220, 192, 77, 60, "Switch 4"),
    Led(1120, 181, 77),
    Label(1221, 192, 91, 60, "Switch 5"),
    Led(1121, 181, 91),
    Label(1222, 192, 101, 60, "Switch 6"),
    Led(1122, 181, 101),
    Label(1223, 192, 111, 60, "Switch 7"),
    Led(1123, 181, 111),
    Label(1224, 192, 121, 60, "Switch 8"),
    Led(1124, 181, 121),
    Label(1225, 192, 137, 60, "Switch 9"),
    Led(1125, 181, 137),
    Label(1226, 192, 147, 60, "Switch 10"),
    Led(1126, 181, 147),
    Label(1227, 192, 157, 60, "Switch 11"),
    Led(1127, 181, 157),
    Label(1228, 192, 167, 60, "Switch 12"),
    Led(1128, 181, 167),
    Label(1229, 192, 185, 60, "Switch 13"),
    Led(1129, 181, 185),
    Label(1230, 192, 195, 60, "Switch 14"),
    Led(1130, 181, 195),
    Label(1231, 192, 205, 60, "Switch 15"),
    Led(1131, 181, 205),
    Label(1232, 192, 215, 60, "Switch 16"),
    Led(1132, 181, 215),

    // ROBOT ANALOG INPUT.
    Field(1133, 13, 155, 17),
    Field(1134, 13, 165, 17),
    Field(1135, 13, 175, 17),
    Field(1136, 13, 185, 17),
    Field(1137, 13, 195, 17),
    Field(1138, 13, 205, 17),
    Field(1139, 13, 215, 17),
    Label(1233, 30, 155, 54, "Analog 1"),
    Label(1234, 30, 165, 54, "Analog 2"),
    Label(1235, 30, 175, 54, "Analog 3"),
    Label(1236, 30, 185, 54, "Analog 4"),
    Label(1237, 30, 195, 54, "Analog 5"),
    Label(1238, 30, 205, 54, "Analog 6"),
    Label(1239, 30, 215, 54, "Analog 7"),

    // OPERATOR INTFC ANALOG, top to bottom.
    Field(1141, 97, 155, 18),
    Field(1145, 97, 165, 18),
    Field(1140, 97, 180, 18),
    Field(1144, 97, 190, 18),
    Field(1143, 97, 205, 18),
    Field(1142, 97, 215, 18),
    Label(1241, 115, 155, 53, "Port 1 Y-axis"),
    Label(1245, 115, 165, 53, "Port 1 Wheel"),
    Label(1240, 115, 180, 53, "Port 2 Y-axis"),
    Label(1244, 115, 190, 53, "Port 2 Wheel"),
    Label(1243, 115, 205, 53, "Port 3 Y-axis"),
    Label(1242, 115, 215, 53, "Port 4 Y-axis"),

    // Voltage, team number and channel boxes over the picture's read-out boxes.
    {ControlKind::Edit, 1146, 198, 233, 32, 15, kReadoutStyle, ""},
    {ControlKind::Edit, 1147, 108, 233, 46, 15, kReadoutStyle | ES_NUMBER, ""},
    {ControlKind::Edit, 1148, 30, 233, 32, 15, kReadoutStyle | ES_NUMBER, ""},

    {ControlKind::Static, IDC_STATIC, 13, 13, 239, 8, WS_VISIBLE | WS_GROUP | SS_CENTER,
     "Double-click labels to redefine -- \"orvane.cfg\" loaded at start if present."},
};

constexpr ControlTemplate kLabelEditControls[] = {
    {ControlKind::Button, 1, 134, 2, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"},
    {ControlKind::Button, 2, 134, 18, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "Cancel"},
    {ControlKind::Edit, 1001, 2, 2, 121, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
     ""},
    {ControlKind::Button, 1002, 2, 18, 121, 14, WS_DISABLED | WS_TABSTOP | BS_AUTOCHECKBOX,
     "Graph it?"},
};

constexpr ControlTemplate kWelcomeControls[] = {
    {ControlKind::Button, 1, 103, 226, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
     "Dismiss"},
    {ControlKind::Edit, 1147, 2, 2, 257, 221,
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
         ES_AUTOVSCROLL | ES_AUTOHSCROLL,
     ""},
    {ControlKind::Button, 1044, 2, 228, 91, 10, WS_DISABLED | WS_TABSTOP | BS_AUTOCHECKBOX,
     "Don't show on start-up"},
};

constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Static, IDC_STATIC, 7, 7, 20, 20, WS_VISIBLE | SS_ICON, "141"},
    {ControlKind::Static, IDC_STATIC, 40, 7, 124, 8, WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
     "Orvane V1.0"},
    Left(40, 28, 208, "Copyright (C) 2026 The Orvane developers"),
    {ControlKind::Button, 1, 219, 7, 32, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON,
     "OK"},
    Left(40, 49, 208, "Built " __DATE__),
    Left(40, 18, 135, "Build 010"),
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

template <std::size_t N>
constexpr int CountOf(const ControlTemplate (&)[N]) {
    return static_cast<int>(N);
}

constexpr uint32_t kSecondaryStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

constexpr DialogTemplate kDialogs[] = {
    {IDD_ORVANE_DIALOG, "Orvane V1.0.010", 0, 0, 264, 261,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
         DS_SETFOREGROUND | DS_SETFONT | DS_FIXEDSYS,
     "MS Sans Serif", 10, IDR_MAINMENU, kMainControls, CountOf(kMainControls)},
    {IDD_LABEL_EDIT, "Orvane Label Editor", 0, 0, 186, 34, kSecondaryStyle, "MS Sans Serif", 10, 0,
     kLabelEditControls, CountOf(kLabelEditControls)},
    {IDD_WELCOME, "Welcome to Orvane -- Product/Upgrade Information", 0, 0, 259, 241,
     kSecondaryStyle, "MS Sans Serif", 10, 0, kWelcomeControls, CountOf(kWelcomeControls)},
    {IDD_ABOUTBOX, "About Orvane", 0, 0, 259, 228, kSecondaryStyle, "MS Sans Serif", 10, 0,
     kAboutControls, CountOf(kAboutControls)},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs) {
        if (dialog.id == id) return &dialog;
    }
    return nullptr;
}
