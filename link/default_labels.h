// The built-in texts of the 45 signal labels: entry n names signal n (link/packet_map.h).
// Constant data, shared by the label model, the settings store and the decode tool.
#pragma once

#include "link/packet_map.h"

inline constexpr int kLabelCount = kSignalCount;

extern const char* const kDefaultLabels[kLabelCount];

// The name of read-out `readout` (link/packet_map.h) where a file or a tool names it: the
// default label of an analog value, else "battery_volts", "team" or "channel" (as the decode
// tool's CSV columns are named); "" for a number outside 0..15.
const char* ReadoutName(int readout);
