// The signals a plot can show: the 45 dashboard signals (LEDs 0..31, read-outs 32..44, as in
// link/packet_map.h), then the battery voltage in volts, the team number and the channel.
// How each reads from a packet, as a number and as the dashboard's text, and its column name
// in the CSV the decode tool writes. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "link/packet_map.h"

inline constexpr int kPlotBattery = kSignalCount;
inline constexpr int kPlotTeam = kSignalCount + 1;
inline constexpr int kPlotChannel = kSignalCount + 2;
inline constexpr int kPlotSignalCount = kSignalCount + 3;

// Drawn as steps (LEDs, team, channel) rather than lines (analog values, battery).
bool IsStepSignal(int id);
// An LED as 0/1, an analog value as 0..255, the battery in volts as the read-out shows it.
// Inline for the 45 dashboard signals: a plot reads one per packet and signal on every frame.
double DerivedPlotValue(const uint8_t* packet, int id);
inline double PlotValue(const uint8_t* packet, int id) {
    return id < kSignalCount ? SignalValue(packet, id) : DerivedPlotValue(packet, id);
}
// The value as the dashboard writes it ("1", "127", "12.1").
std::string PlotValueText(const uint8_t* packet, int id);
// The name of the three signals without a label control ("" for the 45 labelled ones).
const char* FixedSignalName(int id);
// The decode tool's CSV column: the default label, "battery_volts", "team" or "channel".
const char* CsvColumnName(int id);
