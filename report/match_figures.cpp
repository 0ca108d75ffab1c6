#include "report/match_figures.h"

#include <algorithm>
#include <cstring>

#include "alarms/alarm_monitor.h"
#include "link/dash_link.h"
#include "link/default_labels.h"
#include "link/packet_feed.h"
#include "link/voltage_text.h"
#include "platform/capture_file.h"

namespace {

// A very long capture gets wider buckets, so its strip stays a strip.
constexpr int64_t kMaxQualityBuckets = 6 * 360;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddDistinct(std::vector<int>& values, int value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

double BatteryVolts(const uint8_t* packet) { return VoltageTenths(packet[kBattery]) / 10.0; }

// The records' times: the first pass.
struct CaptureSpan {
    uint64_t records = 0;
    int64_t firstNs = 0;
    int64_t lastNs = 0;
    bool truncated = false;  // the file ends inside a record
};

bool ReadSpan(const std::string& path, CaptureSpan& span, std::string& error) {
    CaptureReader capture;
    if (!capture.Open(path)) {
        error = "cannot read " + path + ": " + capture.message();
        return false;
    }
    CaptureRecord record;
    for (;;) {
        const CaptureReader::Next next = capture.Read(record);
        if (next == CaptureReader::kRecord) {
            if (span.records++ == 0) span.firstNs = record.unixTimeNs;
            span.lastNs = std::max(span.lastNs, record.unixTimeNs);
            continue;
        }
        if (next == CaptureReader::kError) {
            error = "cannot read " + path + ": " + capture.message();
            return false;
        }
        span.truncated = next == CaptureReader::kTruncated;
        break;
    }
    if (span.records == 0) {
        error = "cannot read " + path + ": it holds no record";
        return false;
    }
    return true;
}

// The second pass: every read through the link and the alarm rules.
class FigureMaker {
  public:
    FigureMaker(const MatchReportOptions& options, MatchFigures& figures, const CaptureSpan& span)
        : m_figures(figures),
          m_link(m_sink),
          m_feed(m_link),
          m_monitor(options.rules, [this](const AlarmEvent& e) { OnAlarm(e); }),
          m_firstNs(span.firstNs) {
        m_link.ResetStats();
        figures.startUnixNs = span.firstNs;
        figures.durationNs = span.lastNs - span.firstNs;
        figures.reads = span.records;
        m_bucketNs = kQualityBucketNs;
        while (figures.durationNs / m_bucketNs >= kMaxQualityBuckets) m_bucketNs *= 2;
        figures.qualityBucketNs = m_bucketNs;
        figures.quality.resize(static_cast<std::size_t>(figures.durationNs / m_bucketNs + 1));
        figures.series.resize(kReportValueCount);
        for (int n = 0; n < kSignalCount; ++n) {
            figures.labels[n] =
                n < static_cast<int>(options.labels.size()) ? options.labels[n] : kDefaultLabels[n];
        }
        BatteryLevels(options.rules);
        m_below.resize(figures.batteryLevels.size());
        m_openAlarms.assign(options.rules.size(), -1);
    }

    void Read(const uint8_t* bytes, uint32_t count, int64_t unixNs) {
        m_monitor.Feed(bytes, count, unixNs);
        // A record older than the one before counts at that one's time, as a player plays it.
        const int64_t at = m_lastReadNs = std::max(m_lastReadNs, unixNs - m_firstNs);
        const long long damagedBefore = Damaged();
        m_link.NoteRead(count);
        m_feed.Feed(bytes, count,
                    [&](const uint8_t* packet, long long, long long) { Packet(packet, at); });
        Bucket(at).damaged += Damaged() - damagedBefore;
    }

    void Finish() {
        MatchFigures& f = m_figures;
        const int64_t end = f.durationNs;
        Silence(m_havePacket ? m_lastPacketNs : 0, end);
        for (int v = 0; v < kReportValueCount; ++v) f.values[v] = m_values[v].Finish(end);
        for (std::size_t i = 0; i < m_below.size(); ++i) {
            f.batteryLevels[i].belowNs = m_below[i].Finish(end).onNs;
        }
        for (AlarmSpan& span : f.alarms) {
            if (span.activeAtEnd) span.durationNs = end - span.startNs;
        }
        f.badCrc = m_link.Stat(kStatBadCk);
        f.cutShort = m_link.Stat(kStatRunt);
        f.outOfSequence = m_link.Stat(kStatWrongPkt);
    }

  private:
    long long Damaged() const { return m_link.Stat(kStatBadCk) + m_link.Stat(kStatRunt); }

    QualityBucket& Bucket(int64_t at) {
        const auto index = static_cast<std::size_t>(std::max<int64_t>(0, at) / m_bucketNs);
        return m_figures.quality[std::min(index, m_figures.quality.size() - 1)];
    }

    int Column(int64_t at) const {
        if (m_figures.durationNs <= 0) return 0;
        const double share = static_cast<double>(at) / static_cast<double>(m_figures.durationNs);
        return std::clamp(static_cast<int>(share * kReportColumns), 0, kReportColumns - 1);
    }

    void Packet(const uint8_t* p, int64_t at) {
        MatchFigures& f = m_figures;
        ++f.accepted;
        AddDistinct(f.teams, TeamNumber(p));
        AddDistinct(f.channels, Channel(p));
        Bucket(at).accepted += 1;

        if (m_havePacket) {
            const int missing = static_cast<uint8_t>(p[kSequence] - m_lastSequence - 1);
            f.lostInGaps += missing;
            Bucket(at).lost += missing;
        }
        Silence(m_havePacket ? m_lastPacketNs : 0, at);
        m_havePacket = true;
        m_lastPacketNs = at;
        m_lastSequence = p[kSequence];

        const int column = Column(at);
        for (int n = 0; n < kSignalCount; ++n) Value(n, column, at, SignalValue(p, n));
        const double volts = BatteryVolts(p);
        Value(kReportBattery, column, at, volts);
        const int tenths = VoltageTenths(p[kBattery]);
        if (f.accepted == 1 || tenths < f.batteryMinTenths) {
            f.batteryMinTenths = tenths;
            f.batteryMinAtNs = at;
        }
        for (std::size_t i = 0; i < m_below.size(); ++i) {
            m_below[i].Add(at, volts < f.batteryLevels[i].volts ? 1 : 0);
        }
    }

    void Value(int v, int column, int64_t at, double value) {
        m_values[v].Add(at, value);
        ColumnSeries& s = m_figures.series[v];
        const auto c = static_cast<std::size_t>(column);
        const auto x = static_cast<float>(value);
        if (!s.held[c]) {
            s.held[c] = true;
            s.lo[c] = x;
            s.hi[c] = x;
        } else {
            s.lo[c] = std::min(s.lo[c], x);
            s.hi[c] = std::max(s.hi[c], x);
        }
    }

    void Silence(int64_t fromNs, int64_t toNs) {
        MatchFigures& f = m_figures;
        const int64_t length = toNs - fromNs;
        if (length > f.longestSilenceNs) {
            f.longestSilenceNs = length;
            f.longestSilenceAtNs = fromNs;
        }
        if (length <= kDropoutNs) return;
        ++f.dropouts;
        f.dropoutNs += length;
        if (f.dropoutList.size() < kMaxListedDropouts) f.dropoutList.push_back({fromNs, length});
    }

    void OnAlarm(const AlarmEvent& e) {
        std::vector<AlarmSpan>& alarms = m_figures.alarms;
        if (e.kind == AlarmEvent::Kind::kFired) {
            AlarmSpan span;
            span.startNs = e.timeNs - m_firstNs;
            span.activeAtEnd = true;
            span.severity = e.severity;
            span.name = e.rule->name.empty() ? e.rule->id : e.rule->name;
            span.message = e.rule->message;
            span.value = FormatAlarmValue(*e.rule, e.value);
            m_openAlarms[static_cast<std::size_t>(e.ruleIndex)] = static_cast<int>(alarms.size());
            alarms.push_back(std::move(span));
            return;
        }
        int& open = m_openAlarms[static_cast<std::size_t>(e.ruleIndex)];
        if (open < 0) return;
        alarms[static_cast<std::size_t>(open)].durationNs = e.durationNs;
        alarms[static_cast<std::size_t>(open)].activeAtEnd = false;
        open = -1;
    }

    void BatteryLevels(const std::vector<AlarmRule>& rules) {
        std::vector<BatteryLevel>& levels = m_figures.batteryLevels;
        std::string reason;
        for (const AlarmRule& r : rules) {
            if (!r.enabled || r.quantity != AlarmQuantity::kBatteryVolts ||
                r.condition != AlarmCondition::kBelow || !ValidateAlarmRule(r, reason)) {
                continue;
            }
            const bool known = std::any_of(levels.begin(), levels.end(), [&](const auto& level) {
                return level.volts == r.threshold;
            });
            if (!known) levels.push_back({r.threshold, r.name.empty() ? r.id : r.name, r.severity});
        }
        std::sort(levels.begin(), levels.end(),
                  [](const BatteryLevel& a, const BatteryLevel& b) { return a.volts > b.volts; });
    }

    MatchFigures& m_figures;
    NullSink m_sink;
    DashLink m_link;
    PacketFeed m_feed;
    AlarmMonitor m_monitor;
    const int64_t m_firstNs;
    int64_t m_bucketNs = kQualityBucketNs;
    int64_t m_lastReadNs = 0;

    std::array<ValueStatisticsBuilder, kReportValueCount> m_values;
    std::vector<ValueStatisticsBuilder> m_below;  // per battery level: 1 while below it
    std::vector<int> m_openAlarms;                // per rule: its span while active, or -1
    bool m_havePacket = false;
    int64_t m_lastPacketNs = 0;
    uint8_t m_lastSequence = 0;
};

void ReadReportMarks(const std::string& capturePath, int64_t firstNs, MatchFigures& figures) {
    const std::string path = MarksPathFor(capturePath);
    std::vector<Mark> marks;
    int badLines = 0;
    if (const int error = ReadMarks(path, marks, &badLines); error != 0) {
        figures.notes.push_back("The marks in " + BaseName(path) +
                                " could not be read: " + std::strerror(error) + ".");
        return;
    }
    if (badLines > 0) {
        figures.notes.push_back(std::to_string(badLines) + " lines of " + BaseName(path) +
                                " did not read and are left out.");
    }
    for (const Mark& mark : marks) {
        figures.marks.push_back({mark.unixTimeNs - firstNs, KindOf(mark), mark.text});
    }
    std::stable_sort(figures.marks.begin(), figures.marks.end(),
                     [](const ReportMark& a, const ReportMark& b) { return a.timeNs < b.timeNs; });
}

}  // namespace

bool ComputeMatchFigures(const std::string& capturePath, const MatchReportOptions& options,
                         MatchFigures& figures, std::string& error) {
    CaptureSpan span;
    if (!ReadSpan(capturePath, span, error)) return false;
    figures = MatchFigures();
    figures.captureName = BaseName(capturePath);

    CaptureReader capture;
    if (!capture.Open(capturePath)) {
        error = "cannot read " + capturePath + ": " + capture.message();
        return false;
    }
    FigureMaker maker(options, figures, span);
    CaptureRecord record;
    uint64_t shortRecords = 0;
    for (uint64_t index = 0; index < span.records; ++index) {
        const CaptureReader::Next next = capture.Read(record);
        if (next == CaptureReader::kTruncated) break;
        if (next != CaptureReader::kRecord) {
            error = "cannot read " + capturePath + ": " +
                    (next == CaptureReader::kError ? capture.message() : "it changed while read");
            return false;
        }
        if (record.count < record.originalCount) ++shortRecords;
        maker.Read(record.bytes, record.count, record.unixTimeNs);
    }
    maker.Finish();
    if (span.truncated) {
        figures.notes.push_back("The capture ends inside record " +
                                std::to_string(span.records + 1) +
                                "; it is read up to the last whole record.");
    }
    if (shortRecords > 0) {
        figures.notes.push_back(std::to_string(shortRecords) +
                                " records hold fewer bytes than their reads returned.");
    }
    ReadReportMarks(capturePath, span.firstNs, figures);
    return true;
}
