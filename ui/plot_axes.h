// Axis arithmetic for the plots: the automatic value range of a lane, readable tick values and
// where their labels go, the time grid (counted back from now while following, the time of
// day once frozen), and the room a legend takes. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/plot_navigator.h"

struct ValueAxis {
    double lo;
    double hi;

    bool operator==(const ValueAxis&) const = default;
};

// The automatic axis for data spanning dataLo..dataHi: a little room above and below, and a
// narrow range widened so a flat line sits in the middle. An LED's axis is always 0..1.
ValueAxis AutoValueAxis(bool isLed, double dataLo, double dataHi);
// The union of two axes, for signals sharing one.
ValueAxis Union(ValueAxis a, ValueAxis b);

// Tick values inside lo..hi at a step of 1, 2 or 5 times a power of ten, at most maxTicks.
std::vector<double> ValueTicks(ValueAxis axis, int maxTicks);

// Where the value labels of one lane go, each `textHeight` rows high: centred on its tick's
// row where it fits, moved inside the lane (rows laneTop..laneBottom) where it would stick
// out, and left out where it would share a row with a label kept before it (from the top
// down) or the lane is lower than a label. So no label ever reaches into another lane or
// over another label.
struct PlacedLabel {
    std::size_t tick;  // index into tickRows
    int top;           // its first row

    bool operator==(const PlacedLabel&) const = default;
};
std::vector<PlacedLabel> PlaceValueLabels(const std::vector<int>& tickRows, int laneTop,
                                          int laneBottom, int textHeight);

// One line of the time grid.
struct TimeTick {
    int64_t timeNs;  // on the history's clock
    std::string label;

    bool operator==(const TimeTick&) const = default;
};
// The step of a time grid over `spanNs` with at most maxTicks lines: 1, 2 or 5 times a power
// of ten from 10 ms to 10 s, then 15 s, 30 s, 1, 2, 5, 10, 15 and 30 min and whole hours.
int64_t TimeTickStepNs(int64_t spanNs, int maxTicks);
// Following: lines at whole steps before the range's end, labelled with the time before it
// ("0", "-0.2 s", "-30 s", "-60 s", "-5 min").
std::vector<TimeTick> RelativeTimeTicks(TimeRange range, int maxTicks);
// Frozen: lines at whole steps of the local clock, labelled with the time of day ("12:35",
// "12:34:56", "12:34:56.2", "12:34:56.25"). `localOffsetNs` turns an accept time into local
// time in nanoseconds since 1970 (the wall clock's offset plus the time zone's).
std::vector<TimeTick> ClockTimeTicks(TimeRange range, int64_t localOffsetNs, int maxTicks);

// A legend laid out in rows above a lane, so it never covers a line: entries `widths` wide,
// left to right, `gap` apart, a new row when the next does not fit in `rowWidth`; an entry
// wider than a row is cut to it. At most maxRows rows; the entries after those are left out.
struct LegendBox {
    int x;  // from the legend's left
    int row;
    int width;

    bool operator==(const LegendBox&) const = default;
};
std::vector<LegendBox> LayOutLegend(const std::vector<int>& widths, int rowWidth, int gap,
                                    int maxRows);
// The rows `boxes` take (0 when there are none).
int LegendRows(const std::vector<LegendBox>& boxes);
