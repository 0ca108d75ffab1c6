// The figures of a match report, worked out from a capture in two passes over the file (the
// records' times first, then every read through the dashboard link and the alarm rules), so
// a capture of any length costs a fixed amount of memory besides its alarms and marks.
//
// Every time is counted from the capture's first record, as `orvane-tool decode --csv` counts
// its `time` column and `orvane-tool alarms` its events; the packets are those decode --csv
// writes a row for, and the alarms those `orvane-tool alarms` prints for the same rules.
//
// No Qt, no window; one call on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/alarm_rule.h"
#include "comm/marks_file.h"
#include "link/packet_map.h"
#include "link/signal_statistics.h"

struct MatchReportOptions {
    std::vector<AlarmRule> rules;     // evaluated over the capture
    std::vector<std::string> labels;  // the 45 signals' names; empty: the default labels
};

// The statistics of the 45 signals, then the battery in volts.
inline constexpr int kReportBattery = kSignalCount;
inline constexpr int kReportValueCount = kSignalCount + 1;
// The plots' resolution: each value's lowest and highest in each of this many columns.
inline constexpr int kReportColumns = 500;
inline constexpr int64_t kQualityBucketNs = 10'000'000'000;

struct QualityBucket {
    long long accepted = 0;
    long long lost = 0;     // in sequence gaps closed by a packet of this bucket
    long long damaged = 0;  // bad CRC and cut-short frames met in its reads
};

// A silence without an accepted packet longer than this is a dropout: no value is known over
// it (link/signal_statistics.h), and the plots break their lines there.
inline constexpr int64_t kDropoutNs = ValueStatisticsBuilder::kMaxHoldNs;
inline constexpr std::size_t kMaxListedDropouts = 100;

struct Dropout {
    int64_t startNs = 0;  // the last packet before it, or the capture's start
    int64_t lengthNs = 0;
};

struct AlarmSpan {
    int64_t startNs = 0;
    int64_t durationNs = 0;
    bool activeAtEnd = false;  // still active at the capture's last record
    AlarmSeverity severity = AlarmSeverity::kWarning;
    std::string name;  // the rule's name, or its id when it has none
    std::string message;
    std::string value;  // the value that raised it, as the alarms tool prints it
};

struct BatteryLevel {
    double volts = 0;
    std::string name;  // of the rule with this threshold
    AlarmSeverity severity = AlarmSeverity::kWarning;
    int64_t belowNs = 0;
};

struct ReportMark {
    int64_t timeNs = 0;
    MarkKind kind = MarkKind::kBookmark;
    std::string text;
};

// One value's lowest and highest in each column that holds a packet.
struct ColumnSeries {
    std::array<float, kReportColumns> lo{};
    std::array<float, kReportColumns> hi{};
    std::array<bool, kReportColumns> held{};
};

struct MatchFigures {
    std::string captureName;  // the file's base name
    int64_t startUnixNs = 0;  // the first record's time
    int64_t durationNs = 0;   // first to last record
    uint64_t reads = 0;
    std::vector<int> teams;     // every team number seen, in order of first sight
    std::vector<int> channels;  // the same for the channels
    std::vector<ReportMark> marks;
    std::vector<std::string> notes;  // what the reader should know: a cut capture, bad marks

    // The link: the counters as decode's stats line prints them, and what they mean.
    long long accepted = 0;
    long long badCrc = 0;
    long long cutShort = 0;  // runts
    long long outOfSequence = 0;
    // Frames the sequence numbers between accepted packets leave out. The 8-bit number shows
    // no whole turn of it, which a dropout of more than 256 frames (3.5 s at the line rate)
    // may hide: the dropouts are counted on their own.
    long long lostInGaps = 0;
    int64_t longestSilenceNs = 0;  // without an accepted packet, capture start and end included
    int64_t longestSilenceAtNs = 0;
    // Silences longer than kDropoutNs: how many, how long together, and the first of them.
    long long dropouts = 0;
    int64_t dropoutNs = 0;
    std::vector<Dropout> dropoutList;
    int64_t qualityBucketNs = kQualityBucketNs;  // wider only for a capture of over 6 hours
    std::vector<QualityBucket> quality;          // per qualityBucketNs from the start

    long long damaged() const { return badCrc + cutShort; }
    // Lost frames among those sent: lost / (accepted + lost).
    double lostShare() const {
        const long long sent = accepted + lostInGaps;
        return sent > 0 ? static_cast<double>(lostInGaps) / static_cast<double>(sent) : 0;
    }

    // The battery: its lowest read-out and the first packet that showed it, and the time it
    // spent below each level of the rules' battery alarms, highest level first.
    int batteryMinTenths = 0;
    int64_t batteryMinAtNs = 0;
    std::vector<BatteryLevel> batteryLevels;

    std::vector<AlarmSpan> alarms;  // in the order they fired

    std::array<std::string, kSignalCount> labels;
    std::array<ValueStatistics, kReportValueCount> values;
    std::vector<ColumnSeries> series;  // kReportValueCount of them
};

// False with `error` ("cannot read FILE: reason") when the capture cannot be read or holds no
// record. A capture cut inside a record is read up to its last whole record, with a note.
bool ComputeMatchFigures(const std::string& capturePath, const MatchReportOptions& options,
                         MatchFigures& figures, std::string& error);
