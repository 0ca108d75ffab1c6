// The schema of dialog and menu templates: what a window is built from, as plain data.
// Rectangles are in dialog units; the window layer maps them at 2 pixels per unit. Style bits
// keep the values of the platform the layouts were designed on, so a template reads like its
// original. The product's templates themselves live in res/ and are handed to Dialog by
// pointer.
#pragma once

#include <cstdint>

// Window styles.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_DISABLED = 0x08000000u;
inline constexpr uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr uint32_t WS_BORDER = 0x00800000u;
inline constexpr uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr uint32_t WS_HSCROLL = 0x00100000u;
inline constexpr uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr uint32_t WS_GROUP = 0x00020000u;
inline constexpr uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;  // on a dialog's own style only
// Dialog styles.
inline constexpr uint32_t DS_SETFONT = 0x40;
inline constexpr uint32_t DS_MODALFRAME = 0x80;
inline constexpr uint32_t DS_SETFOREGROUND = 0x200;
inline constexpr uint32_t DS_FIXEDSYS = 0x8;
// Static styles.
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_CENTER = 0x1;
inline constexpr uint32_t SS_ICON = 0x3;
inline constexpr uint32_t SS_BITMAP = 0xE;
inline constexpr uint32_t SS_NOPREFIX = 0x80;
inline constexpr uint32_t SS_NOTIFY = 0x100;
inline constexpr uint32_t SS_CENTERIMAGE = 0x200;
// Edit styles.
inline constexpr uint32_t ES_CENTER = 0x1;
inline constexpr uint32_t ES_MULTILINE = 0x4;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x40;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr uint32_t ES_NOHIDESEL = 0x100;
inline constexpr uint32_t ES_READONLY = 0x800;
inline constexpr uint32_t ES_NUMBER = 0x2000;
// List-box styles.
inline constexpr uint32_t LBS_NOTIFY = 0x1;
inline constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x100;
inline constexpr uint32_t LBS_NOSEL = 0x4000;
// Button styles.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_CENTER = 0x300;

// Control ID of controls nobody addresses.
inline constexpr int IDC_STATIC = -1;

enum class ControlKind { Static, Edit, ListBox, Button };

struct ControlTemplate {
    ControlKind kind;
    int id;
    int x, y, cx, cy;  // dialog units
    uint32_t style;    // WS_* plus the kind's own bits (SS_*, ES_*, LBS_*, BS_*)
    const char* text;  // UTF-8; for SS_BITMAP / SS_ICON the resource ID in decimal, e.g. "133"
};

// A menu as a flat list: popups at depth 0, their items at depth 1. A separator has id 0 and
// a null text. The list ends with an entry whose depth is -1.
struct MenuItemTemplate {
    int depth;
    const char* text;  // with '&' mnemonics
    unsigned id;       // command ID (0 for popups and separators)
};

struct DialogTemplate {
    int id;
    const char* caption;
    int x, y, cx, cy;  // dialog units
    uint32_t style;
    const char* fontName;
    int fontPoint;
    const MenuItemTemplate* menu;  // the menu bar; null: none
    const ControlTemplate* controls;
    int controlCount;
};
