// The product's resource numbers and the numbers its file formats name things by. Plain
// constants with no Qt, usable by every layer.
#pragma once

// The pictures embedded as Qt resources, ":/orvane/<number>.png".
inline constexpr int IDB_LED_GREY = 133;
inline constexpr int IDB_LED_GREEN = 134;
inline constexpr int IDB_LED_RED = 135;
inline constexpr int IDB_LED_YELLOW = 139;
inline constexpr int IDR_MAINFRAME = 141;  // the icon
inline constexpr int IDB_BG = 142;         // the dashboard picture
inline constexpr int IDB_WORDMARK1 = 143;
inline constexpr int IDB_WORDMARK2 = 144;

// The settings file's [VUV.labels] keys: label k (0..44) is stored under 1201 + k.
inline constexpr int kLabelKeyBase = 1201;

// The ids `orvane-tool decode --events` gives its events: lamp n is 1101 + n, read-out k is
// 1133 + k, the voltage 1146.
inline constexpr int kEventLampIdBase = 1101;
inline constexpr int kEventReadoutIdBase = 1133;
inline constexpr int kEventVoltageId = 1146;
