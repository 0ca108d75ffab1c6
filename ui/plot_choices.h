// A plot window's choices, and their text form in the per-user preferences so the plots open
// at the next start as they were left. Pure values and functions; any thread.
//
// One plot: "signals=40,32;window=60;layout=stacked;y=auto" (y=LO:HI for a fixed range);
// several plots are joined with '|'. Reading is lenient: an unknown or malformed part keeps
// its default, so a store written by a later version still opens what it can.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The window lengths the selector offers, in seconds.
inline constexpr int kWindowChoices[] = {5, 10, 30, 60, 120, 300, 600};

struct PlotChoices {
    std::vector<int> signalIds;  // plot signal IDs (plot_signals.h) in the order they were picked
    int windowSeconds = 60;
    bool stacked = true;  // one lane per signal; otherwise all share one axis
    bool autoY = true;
    double yMin = 0;  // the fixed range, when !autoY
    double yMax = 255;

    bool operator==(const PlotChoices&) const = default;
};

std::string FormatPlotChoices(const PlotChoices& choices);
PlotChoices ParsePlotChoices(std::string_view text);

// The most plots a saved list reopens: a damaged preference must not open windows by the
// thousand.
inline constexpr std::size_t kMaxRestoredPlots = 16;

std::string FormatPlotList(const std::vector<PlotChoices>& plots);
// At most kMaxRestoredPlots, the first ones of the list.
std::vector<PlotChoices> ParsePlotList(std::string_view text);
