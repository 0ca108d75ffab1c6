// An alarm rule: what is watched (one of the 45 signals, the battery voltage, team, channel,
// or one of the link's own figures), the condition that raises the alarm, how long it must
// hold, the hysteresis that keeps a level alarm from chattering, and what the alarm says.
// Also the words the rules file and the tool use for quantities, conditions and severities.
// Plain data and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class AlarmQuantity : uint8_t {
    kSignal,              // signal 0..44 of the packet: an LED as 0/1, a read-out as 0..255
    kBatteryVolts,        // the battery read-out, volts with one decimal
    kTeam,                // team number, 0..4095
    kChannel,             // radio channel, 0..63
    kFramesPerSecond,     // the link: accepted frames a second
    kDamagedPerMinute,    // damaged frames (bad CRC, runts, sequence gaps) in the last minute
    kGapsPerMinute,       // sequence gaps in the last minute
    kSecondsSincePacket,  // seconds since the last accepted packet
};

enum class AlarmCondition : uint8_t {
    kBelow,     // value < threshold; clears at threshold + hysteresis or above
    kAbove,     // value > threshold; clears at threshold - hysteresis or below
    kEqual,     // value == threshold; clears when it differs
    kNotEqual,  // value != threshold; clears when it is equal again
    kTurnsOn,   // value goes from 0 to non-zero; clears when it is 0 again
    kTurnsOff,  // value goes from non-zero to 0; clears when it is non-zero again
    kChanges,   // value differs from the one before; a momentary alarm, cleared by acknowledge
    kNoPacket,  // no packet accepted for `threshold` seconds; clears with the next packet
};

enum class AlarmSeverity : uint8_t { kWarning, kCritical };

struct AlarmRule {
    std::string id;    // unique key: 1..64 of A-Z a-z 0-9 _ - .
    std::string name;  // what windows show; may be empty (then the id is shown)
    bool enabled = true;
    AlarmQuantity quantity = AlarmQuantity::kSignal;
    int signal = 0;  // with kSignal: 0..44 (LEDs 0..31, read-outs 32..44)
    AlarmCondition condition = AlarmCondition::kAbove;
    double threshold = 0;   // below .. not equal: the value compared; no packet: seconds
    double hysteresis = 0;  // below and above only; 0 or more
    int64_t delayMs = 0;    // how long the condition must hold before the alarm fires
    AlarmSeverity severity = AlarmSeverity::kWarning;
    std::string message;  // any text

    bool operator==(const AlarmRule&) const = default;
};

// Limits a rule must keep to (the rules file refuses what lies outside them).
inline constexpr std::size_t kMaxRuleIdLength = 64;
inline constexpr std::size_t kMaxRuleTextLength = 4096;  // name and message, in bytes
inline constexpr int64_t kMaxRuleDelayMs = 24LL * 3600 * 1000;
inline constexpr double kMaxNoPacketSeconds = 24.0 * 3600;

// True when the quantity comes from the packet (evaluated on every accepted packet); false
// for the link's figures (evaluated on the clock).
bool IsPacketQuantity(AlarmQuantity quantity);
// Below, above, equal and not equal; the edges (turns on/off, changes) and no packet are not.
bool IsLevelCondition(AlarmCondition condition);

// True when `rule` keeps to the limits above; otherwise false with `reason` set ("the id
// ... ", "the threshold ...").
bool ValidateAlarmRule(const AlarmRule& rule, std::string& reason);

// The words of the rules file: "battery", "team", "channel", "frames per second", "damaged
// per minute", "gaps per minute", "seconds since packet", and each signal's default label
// ("Low Battery") or "signal N". Parsing ignores case and runs of blanks.
std::string QuantityWord(AlarmQuantity quantity, int signal);
bool ParseQuantity(std::string_view text, AlarmQuantity& quantity, int& signal);
// "below", "above", "equal", "not equal", "turns on", "turns off", "changes", "no packet".
const char* ConditionWord(AlarmCondition condition);
bool ParseCondition(std::string_view text, AlarmCondition& condition);
// "warning", "critical".
const char* SeverityWord(AlarmSeverity severity);
bool ParseSeverity(std::string_view text, AlarmSeverity& severity);

// The default label of signal n (0..44), "Tether Detect" .. "Port 1 Wheel"; "" outside.
const char* SignalDefaultLabel(int n);

// A value of `rule`'s as people read it: volts and frames/s with one decimal ("10.9",
// "73.8"), seconds (also those of no packet) with three ("2.000"), counts and signals as
// integers ("4").
std::string FormatAlarmValue(const AlarmRule& rule, double value);
