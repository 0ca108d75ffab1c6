// The battery read-out: the raw battery byte as volts with one decimal ("0.4" .. "16.1").
#pragma once

#include <cstdint>

// Four characters and the terminating zero at most.
inline constexpr int kVoltageTextSize = 5;

// The read-out's value in tenths of a volt: 4 .. 161.
inline int VoltageTenths(uint8_t raw) { return raw * 79 / 128 + 4; }

// Writes the text for raw battery byte `raw` into `text`.
void FormatVoltage(uint8_t raw, char (&text)[kVoltageTextSize]);
