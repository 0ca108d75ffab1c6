// The thresholds of the alarm rules as a plot draws them: for each enabled rule with a level
// condition (below, above, equal) on a signal, the battery's volts, the team or the channel,
// the plot signal it belongs to and the level, so the plot can draw it as a dashed line on
// that signal's lane. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "alarms/alarm_rule.h"

struct PlotThreshold {
    int signalId;  // plot signal ID (plot_signals.h)
    double value;
    AlarmSeverity severity;
    std::string ruleId;

    bool operator==(const PlotThreshold&) const = default;
};

// The plot signal a rule watches; -1 for the link's own figures and "no packet".
int PlotSignalOfRule(const AlarmRule& rule);
std::vector<PlotThreshold> PlotThresholds(const std::vector<AlarmRule>& rules);
