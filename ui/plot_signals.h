// The signals a plot can show: the 45 dashboard signals (LEDs 0..31, read-outs 32..44, as in
// link/packet_map.h), then the battery voltage in volts, the team number and the channel.
// How each reads from a packet, as a number and as the dashboard's text, its column name in
// the CSV the decode tool writes, the order the dashboard shows them in, the colour a plot
// draws each in, and how a search text picks them by label. Pure functions and constant
// data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/stream_model.h"
#include "ui/plot_axes.h"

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
// The name a signal has before any renaming: its default label, or its fixed name.
const char* DefaultSignalName(int id);
// The decode tool's CSV column: the default label, "battery_volts", "team" or "channel".
const char* CsvColumnName(int id);

// The signals as the dashboard shows them: its panels as they stand on the picture, the top
// row left to right (ROBOT CONTROLLER, ROBOT FEEDBACK, ROBOT DIGITAL INPUT), then the bottom
// row (ROBOT ANALOG INPUT, OPERATOR INTFC ANALOG), each top to bottom; then the boxes under
// the panels, left to right: channel, team number, battery voltage. Lists that should read
// like the dashboard go in this order.
inline constexpr int kDashboardOrder[kPlotSignalCount] = {
    // ROBOT CONTROLLER, ROBOT FEEDBACK
    2, 1, 4, 3, 5, 6, 7, 0, 8, 9, 10, 11, 13, 12, 15, 14,
    // ROBOT DIGITAL INPUT
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    // ROBOT ANALOG INPUT, OPERATOR INTFC ANALOG
    32, 33, 34, 35, 36, 37, 38, 40, 44, 39, 43, 42, 41,
    // the boxes
    kPlotChannel, kPlotTeam, kPlotBattery};
// Signal `id`'s place in kDashboardOrder (-1 for an unknown ID).
int DashboardPosition(int id);

struct PlotRgb {
    uint8_t r, g, b;
    bool operator==(const PlotRgb&) const = default;
};
// The colour signal `id` is drawn in, whatever else is plotted: hues spread around the circle
// along the dashboard order, so the signals of one panel differ most, and each light enough
// to read on the plot's black.
PlotRgb SignalColour(int id);

// Every value signal `id` can take: 0..1 for an LED, 0..255 for an analog value, the
// battery's volts, the team number's 12 bits, the channel's 6. A fixed range starts there.
ValueAxis SignalFullRange(int id);

// True when `label` contains `query`, letters compared without their case, as Unicode's
// simple case folding has it for the Latin, Greek and Cyrillic letters of U+0000..U+04FF
// (and capital sharp s); an empty query matches every label. Both UTF-8; a byte that is not
// part of a well-formed sequence compares as itself.
bool LabelMatches(std::string_view label, std::string_view query);
