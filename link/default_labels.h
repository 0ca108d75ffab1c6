// The built-in texts of the 45 signal labels: entry k belongs to label control 1201 + k and
// names the signal of control 1101 + k. Constant data, shared by the window, the settings
// store and the decode tool.
#pragma once

inline constexpr int NLABELS = 45;

extern const char* const _defaultLabels[NLABELS];
