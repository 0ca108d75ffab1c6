#include "alarms/default_rules.h"

namespace {

// LED 4, "Low Battery", which the operator interface lights by itself.
constexpr int kLowBatteryLamp = 4;

AlarmRule Rule(const char* id, const char* name, AlarmQuantity quantity, int signal,
               AlarmCondition condition, double threshold, double hysteresis, int64_t delayMs,
               AlarmSeverity severity, const char* message) {
    AlarmRule rule;
    rule.id = id;
    rule.name = name;
    rule.quantity = quantity;
    rule.signal = signal;
    rule.condition = condition;
    rule.threshold = threshold;
    rule.hysteresis = hysteresis;
    rule.delayMs = delayMs;
    rule.severity = severity;
    rule.message = message;
    return rule;
}

}  // namespace

std::vector<AlarmRule> DefaultAlarmRules() {
    using Q = AlarmQuantity;
    using C = AlarmCondition;
    using S = AlarmSeverity;
    // The battery rules wait a second, so a dip while the motors start does not raise them,
    // and clear 0.2 V above their threshold, so a battery hovering there does not chatter. The
    // lamp waits a second too: one that flickers (a battery on the edge, a loose wire) would
    // otherwise raise and clear the alarm with every flicker.
    return {
        Rule("battery-low", "Battery low", Q::kBatteryVolts, 0, C::kBelow, 11.0, 0.2, 1000,
             S::kWarning, "Battery below 11.0 V"),
        Rule("battery-critical", "Battery critical", Q::kBatteryVolts, 0, C::kBelow, 10.5, 0.2,
             1000, S::kCritical, "Battery below 10.5 V: stop and change it"),
        Rule("no-packet", "Link lost", Q::kSecondsSincePacket, 0, C::kNoPacket, 2, 0, 0,
             S::kCritical, "No packet for 2 s"),
        Rule("damaged-frames", "Damaged frames", Q::kDamagedPerMinute, 0, C::kAbove, 10, 2, 0,
             S::kWarning, "More than 10 damaged frames in a minute"),
        Rule("low-battery-lamp", "Low Battery lamp", Q::kSignal, kLowBatteryLamp, C::kEqual, 1, 0,
             1000, S::kWarning, "The Low Battery lamp is lit"),
    };
}
