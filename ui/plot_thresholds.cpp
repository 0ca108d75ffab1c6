/*
 * Turns alarm rules into the levels a plot can draw: each rule is mapped to a plot signal ID
 * first, and those with no signal, no level or the enabled flag off drop out.
 */
#include "ui/plot_thresholds.h"

#include "ui/plot_signals.h"

int PlotSignalOfRule(const AlarmRule& rule) {
    // Tested before the quantity, so such a rule gives -1 even when its quantity field names a
    // signal.
    if (rule.condition == AlarmCondition::kNoPacket) return -1;
    switch (rule.quantity) {
        case AlarmQuantity::kSignal:
            return rule.signal >= 0 && rule.signal < kSignalCount ? rule.signal : -1;
        case AlarmQuantity::kBatteryVolts:
            return kPlotBattery;
        case AlarmQuantity::kTeam:
            return kPlotTeam;
        case AlarmQuantity::kChannel:
            return kPlotChannel;
        default:
            return -1;
    }
}

// Keeps the order of the rules and merges nothing: two rules at 12.0 on one signal give two
// entries.
std::vector<PlotThreshold> PlotThresholds(const std::vector<AlarmRule>& rules) {
    std::vector<PlotThreshold> thresholds;
    for (const AlarmRule& rule : rules) {
        const bool level = rule.condition == AlarmCondition::kBelow ||
                           rule.condition == AlarmCondition::kAbove ||
                           rule.condition == AlarmCondition::kEqual;
        const int id = PlotSignalOfRule(rule);
        if (!rule.enabled || !level || id < 0) continue;
        thresholds.push_back({id, rule.threshold, rule.severity, rule.id});
    }
    return thresholds;
}
