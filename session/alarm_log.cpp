/*
 * Keeps alarm entries in a ring and turns their kinds, times and durations into text. Entries go
 * in through Append and come out oldest first through at(), which share the slot index m_oldest:
 * it stays 0 until the ring is full, then moves on by one with each append. The text functions
 * keep no state.
 */
#include "session/alarm_log.h"

#include <time.h>

#include <cstdio>
#include <ctime>

void AlarmLog::Append(AlarmLogEntry entry) {
    ++m_appended;
    if (m_ring.size() < kCapacity) {
        m_ring.push_back(std::move(entry));
        return;
    }
    // Full: the oldest slot takes the new entry and the next one becomes the oldest.
    m_ring[m_oldest] = std::move(entry);
    m_oldest = (m_oldest + 1) % kCapacity;
}

const AlarmLogEntry& AlarmLog::at(std::size_t i) const {
    // `i` must be below size(), and an empty ring has no valid index, since the modulo would
    // divide by zero. With a full ring and m_oldest at 5, at(0) reads slot 5 and at(4095) wraps to
    // slot 4.
    return m_ring[(m_oldest + i) % m_ring.size()];
}

const char* AlarmLogKindText(AlarmLogEntry::Kind kind) {
    switch (kind) {
        case AlarmLogEntry::Kind::kFired:
            return "Fired";
        case AlarmLogEntry::Kind::kCleared:
            return "Cleared";
        case AlarmLogEntry::Kind::kAcknowledged:
            return "Acknowledged";
        case AlarmLogEntry::Kind::kEnded:
            return "Ended";
    }
    return "";
}

std::string LocalTimeText(int64_t unixTimeNs) {
    int64_t seconds = unixTimeNs / 1'000'000'000;
    int64_t ns = unixTimeNs % 1'000'000'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ns
    // becomes second -1 plus 999,999,999 ns.
    if (ns < 0) {
        ns += 1'000'000'000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    char date[32] = "";
    if (::localtime_r(&t, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        date[0] = '\0';
    }
    char text[48];
    // Milliseconds are cut, not rounded, so they never reach 1000 and need no carry into the
    // seconds.
    std::snprintf(text, sizeof text, "%s.%03d", date, static_cast<int>(ns / 1'000'000));
    return text;
}

std::string AlarmDurationText(int64_t durationNs) {
    if (durationNs < 0) durationNs = 0;
    char text[48];
    const int64_t ms = durationNs / 1'000'000;
    // The unit is chosen on whole milliseconds: 59,999 gives "59.999 s", 125,000 gives "2 min 05
    // s".
    if (ms < 60'000) {
        std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                      static_cast<long long>(ms % 1000));
    } else if (ms < 3'600'000) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(ms / 60'000),
                      static_cast<long long>(ms / 1000 % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min",
                      static_cast<long long>(ms / 3'600'000),
                      static_cast<long long>(ms / 60'000 % 60));
    }
    return text;
}
