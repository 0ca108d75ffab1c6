// A plot window's choices, and their text form in the per-user preferences so the plots open
// at the next start as they were left. Pure values and functions; any thread.
//
// One plot: "signals=40,32,0;window=60;layout=stacked;y=auto;lanes=40:0:255;trigger=off": y
// is the shared axis's range (auto, or LO:HI for a fixed one), lanes the stacked lanes with a
// fixed range of their own (ID:LO:HI, comma-separated; every other lane is automatic), and
// trigger the trigger (off, or SOURCE:ID:LEVEL:MODE:PRE with SOURCE rise, fall or alarm,
// MODE single or normal, PRE the pre-trigger percent; written only when there is one). Several
// plots are joined with '|'. Reading is lenient: an unknown or malformed part keeps its
// default, so a store written by a later version still opens what it can. A text without
// lanes (written before lanes had ranges of their own) had one y range for every lane: its
// fixed range becomes that of each line lane, while LEDs, team and channel stay automatic.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/plot_axes.h"
#include "ui/plot_trigger.h"

// The window lengths the selector offers, in seconds.
inline constexpr int kWindowChoices[] = {5, 10, 30, 60, 120, 300, 600};

struct PlotChoices {
    std::vector<int> signalIds;  // plot signal IDs (plot_signals.h) in the order they were picked
    int windowSeconds = 60;
    bool stacked = true;  // one lane per signal; otherwise all share one axis
    // The shared axis's fixed range; none for the automatic one.
    std::optional<ValueAxis> sharedY;
    // The stacked lanes with a fixed range, by plot signal ID; every other lane is automatic.
    // Kept for a signal that is not plotted now, so it comes back as it was.
    std::map<int, ValueAxis> laneY;
    TriggerChoice trigger;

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
