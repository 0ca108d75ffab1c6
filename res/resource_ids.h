// The product's resource IDs, the main window's control-ID plan and the menu commands. Plain
// constants with no Qt: the link, the port connection, the settings commands and the windows
// all name controls and commands through this one header.
#pragma once

// Dialog templates, menu, pictures and icon.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDR_MAINMENU = 129;
inline constexpr int IDD_ORVANE_DIALOG = 130;
inline constexpr int IDD_LABEL_EDIT = 132;
inline constexpr int IDB_LED_GREY = 133;
inline constexpr int IDB_LED_GREEN = 134;
inline constexpr int IDB_LED_RED = 135;
inline constexpr int IDB_LED_YELLOW = 139;
inline constexpr int IDR_MAINFRAME = 141;  // the icon
inline constexpr int IDB_BG = 142;         // the dashboard picture
inline constexpr int IDB_WORDMARK1 = 143;
inline constexpr int IDB_WORDMARK2 = 144;
inline constexpr int IDD_WELCOME = 145;

// The main window's controls. LED n (0..31) is IDC_LED0 + n; read-out k (0..12) is
// IDC_FIELD0 + k, so control 1101 + n is LED or read-out n for n = 0..44; the label of
// control 1101 + n is IDC_LABEL0 + n.
inline constexpr int IDC_LOG = 1003;    // the hidden log list
inline constexpr int IDC_STATS = 1005;  // the hidden statistics box
inline constexpr int IDC_LED0 = 1101;
inline constexpr int IDC_FIELD0 = 1133;
inline constexpr int IDC_VOLTAGE = 1146;
inline constexpr int IDC_TEAM = 1147;
inline constexpr int IDC_CHANNEL = 1148;
inline constexpr int IDC_LABEL0 = 1201;

// The label editor.
inline constexpr int IDC_LABEL_TEXT = 1001;
inline constexpr int IDC_GRAPH_CHECK = 1002;  // never shown

// The product-information window.
inline constexpr int IDC_DONTSHOW_CHECK = 1044;
inline constexpr int IDC_INFO_EDIT = 1147;

// Menu commands.
inline constexpr unsigned ID_FILE_EXIT = 32771;
inline constexpr unsigned ID_FILE_LOADSETTINGS = 32773;
inline constexpr unsigned ID_COMMPORT_COMM1 = 32775;
inline constexpr unsigned ID_COMMPORT_COMM2 = 32776;
inline constexpr unsigned ID_COMMPORT_COMM3 = 32777;
inline constexpr unsigned ID_COMMPORT_COMM4 = 32778;
inline constexpr unsigned ID_HELP_ABOUT = 32779;
inline constexpr unsigned ID_FILE_RESTOREDEFAULTS = 32782;
inline constexpr unsigned ID_DISPLAY_UPDATE5 = 32783;
inline constexpr unsigned ID_DISPLAY_UPDATE40 = 32784;
inline constexpr unsigned ID_HELP_PRODUCTINFO = 32785;
inline constexpr unsigned ID_DISPLAY_PLOT = 32810;
inline constexpr unsigned ID_FILE_SAVESETTINGS = 57603;
// The link's own windows.
inline constexpr unsigned ID_COMMPORT_CHOOSEDEVICE = 32790;
inline constexpr unsigned ID_DISPLAY_LINKHEALTH = 32791;
// File > Record Stream... / Stop Recording (one item whose text toggles).
inline constexpr unsigned ID_FILE_RECORDSTREAM = 32800;
// File > Keep Every Session: each port session recorded into the recordings folder (marked).
inline constexpr unsigned ID_FILE_KEEPSESSIONS = 32801;
// File > Open Recording..., Export Range..., Back to Live: playing a recording in the window.
inline constexpr unsigned ID_FILE_OPENRECORDING = 32802;
inline constexpr unsigned ID_FILE_EXPORTRANGE = 32803;
inline constexpr unsigned ID_FILE_BACKTOLIVE = 32804;
// File > Recent Recordings: the submenu of the last ten recordings made or played.
inline constexpr unsigned ID_FILE_RECENTRECORDINGS = 32805;
// CommPort > Remote Stream... (checked while one is watched) and File > Share Stream... / Stop
// Sharing (one item whose text toggles).
inline constexpr unsigned ID_COMMPORT_REMOTESTREAM = 32830;
inline constexpr unsigned ID_FILE_SHARESTREAM = 32831;
// Display > Alarms...: the alarm rules, the active alarms and their log.
inline constexpr unsigned ID_DISPLAY_ALARMS = 32820;
