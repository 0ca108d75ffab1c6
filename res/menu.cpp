// Menu 129, the main window's menu bar. No item is marked here: the CommPort and Display
// marks are set while the program runs.
#include "res/templates.h"

// A flat list that holds a two-level menu. A row with 0 in front starts a menu of the bar, and the
// rows with 1 after it are its items, up to the next 0. A null text with ID 0 separates groups of
// items. The -1 row must stay last: FindMenuTemplate hands out a bare pointer, so nothing else
// marks the end.
const MenuItemTemplate kMainMenu[] = {
    {0, "&File", 0},
    {1, "&Load Settings...", ID_FILE_LOADSETTINGS},
    {1, "&Save Settings...", ID_FILE_SAVESETTINGS},
    {1, "Restore &Defaults", ID_FILE_RESTOREDEFAULTS},
    {1, nullptr, 0},
    {1, "&Share Stream...", ID_FILE_SHARESTREAM},
    {1, "&Record Stream...", ID_FILE_RECORDSTREAM},
    {1, nullptr, 0},
    {1, "E&xit", ID_FILE_EXIT},
    {0, "Comm&Port", 0},
    {1, "Comm &1", ID_COMMPORT_COMM1},
    {1, "Comm &2", ID_COMMPORT_COMM2},
    {1, "Comm &3", ID_COMMPORT_COMM3},
    {1, "Comm &4", ID_COMMPORT_COMM4},
    {1, nullptr, 0},
    {1, "&Choose Device...", ID_COMMPORT_CHOOSEDEVICE},
    {1, "&Remote Stream...", ID_COMMPORT_REMOTESTREAM},
    {0, "&Display", 0},
    {1, "Update &5 Times/Sec", ID_DISPLAY_UPDATE5},
    {1, "Update &40 Times/Sec", ID_DISPLAY_UPDATE40},
    {1, nullptr, 0},
    {1, "&Link Health...", ID_DISPLAY_LINKHEALTH},
    {1, "&Plot...", ID_DISPLAY_PLOT},
    {1, "&Alarms...", ID_DISPLAY_ALARMS},
    {0, "&Help", 0},
    {1, "&Product/Upgrade Info...", ID_HELP_PRODUCTINFO},
    {1, "&About...", ID_HELP_ABOUT},
    {-1, nullptr, 0},
};
