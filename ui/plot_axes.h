// Axis arithmetic for the plots: the automatic value range of a lane, readable tick values,
// and the time grid. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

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
// The step of the time grid for a window of `windowSeconds`, at most maxTicks lines; grid
// lines sit at whole multiples of it before the view's right edge.
int TimeTickSeconds(int windowSeconds, int maxTicks);
// A time-grid label: seconds before the right edge ("-30 s", "-5 min", "0").
std::string TimeTickLabel(int secondsBefore);
