// The session's alarm log: every alarm that fired, cleared, was acknowledged or ended with a
// change of rules, as people read it (the time, the rule, the value, the severity and how long
// it was active), in a ring that keeps the newest kCapacity entries and drops the oldest.
// Plain C++; owned by SessionAlarms, the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/alarm_rule.h"

struct AlarmLogEntry {
    enum class Kind : uint8_t {
        kFired,
        kCleared,
        kAcknowledged,
        kEnded,  // still active when the rules were replaced, the recording jumped away from
                 // it or the stream changed: it ends without clearing
    };
    Kind kind = Kind::kFired;
    int64_t unixTimeNs = 0;   // UTC
    int64_t monotonicNs = 0;  // the session's clock, as packets are stamped
    int ruleIndex = -1;       // into the rules in force then
    std::string ruleId;
    std::string name;       // the rule's name, or its id when it has none
    std::string message;    // the rule's message, or its name when it has none
    double value = 0;       // fired: the value that raised it; cleared: the one that cleared it
    std::string valueText;  // as FormatAlarmValue writes it ("10.9", "2.000")
    AlarmSeverity severity = AlarmSeverity::kWarning;
    int64_t durationNs = 0;  // cleared, ended: how long it was active
    // The file name of the recording it happened in, while one plays; empty for the live
    // stream. Such an alarm is the recording's: no notification, no recording on alarm.
    std::string recording;
};

class AlarmLog {
  public:
    static constexpr std::size_t kCapacity = 4096;

    void Append(AlarmLogEntry entry);
    // Entries held, oldest first: at(0) .. at(size() - 1).
    std::size_t size() const { return m_ring.size(); }
    const AlarmLogEntry& at(std::size_t i) const;
    // Entries ever appended, those dropped from the ring included.
    uint64_t appended() const { return m_appended; }

  private:
    std::vector<AlarmLogEntry> m_ring;
    std::size_t m_oldest = 0;  // slot of at(0) once the ring is full
    uint64_t m_appended = 0;
};

// "Fired", "Cleared", "Acknowledged", "Ended".
const char* AlarmLogKindText(AlarmLogEntry::Kind kind);
// "2026-12-24 13:15:00.125", the local date and time of a UTC time.
std::string LocalTimeText(int64_t unixTimeNs);
// "1.250 s", "2 min 05 s", "1 h 02 min": how long an alarm was active.
std::string AlarmDurationText(int64_t durationNs);
