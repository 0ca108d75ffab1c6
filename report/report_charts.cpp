#include "report/report_charts.h"

#include <algorithm>
#include <cmath>

#include "link/decimal_text.h"
#include "report/report_text.h"

namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 60;
constexpr double kRight = 990;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Coordinates to one decimal are finer than any printer.
std::string N(double value) { return DecimalText(value, 1); }

// Where a time since the capture's start lies between `left` and `right`.
struct TimeScale {
    int64_t durationNs;
    double left;
    double right;

    double X(int64_t ns) const {
        if (durationNs <= 0) return left;
        return left + (right - left) * static_cast<double>(ns) / static_cast<double>(durationNs);
    }
};

struct ValueScale {
    double lo;
    double hi;
    double top;
    double bottom;

    double Y(double value) const {
        if (hi <= lo) return (top + bottom) / 2;
        return bottom - (bottom - top) * (value - lo) / (hi - lo);
    }
};

std::string SvgOpen(double height, const std::string& label) {
    return "<svg viewBox=\"0 0 " + N(kWidth) + " " + N(height) +
           "\" width=\"100%\" role=\"img\" aria-label=\"" + HtmlText(label) + "\">";
}

// Tick marks and "mm:ss" labels along a time axis at `y`, about eight of them.
std::string TimeTicks(const TimeScale& scale, double y) {
    static constexpr int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                         600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    int64_t step = kSteps[std::size(kSteps) - 1];
    for (int64_t s : kSteps) {
        if (scale.durationNs / (s * kNsPerSecond) <= 8) {
            step = s;
            break;
        }
    }
    std::string out = "<g class=\"axis\">";
    out += "<line x1=\"" + N(scale.left) + "\" y1=\"" + N(y) + "\" x2=\"" + N(scale.right) +
           "\" y2=\"" + N(y) + "\"/>";
    for (int64_t t = 0; t <= scale.durationNs; t += step * kNsPerSecond) {
        const double x = scale.X(t);
        const std::string clock = ReportClockText(t);
        out += "<line x1=\"" + N(x) + "\" y1=\"" + N(y) + "\" x2=\"" + N(x) + "\" y2=\"" +
               N(y + 4) + "\"/><text x=\"" + N(x) + "\" y=\"" + N(y + 15) +
               "\" text-anchor=\"middle\">" + clock.substr(0, clock.size() - 2) + "</text>";
        if (step * kNsPerSecond > scale.durationNs) break;
    }
    return out + "</g>";
}

// A label at `x` reads from there inwards near either end of the axis, so it stays inside.
const char* Anchor(double x, const TimeScale& time) {
    const double share = (x - time.left) / std::max(1.0, time.right - time.left);
    return share > 0.8 ? "end" : share < 0.2 ? "start" : "middle";
}

const char* ClassName(QualityClass c) {
    switch (c) {
        case QualityClass::kGood:
            return "good";
        case QualityClass::kFair:
            return "fair";
        case QualityClass::kPoor:
            return "poor";
        case QualityClass::kSilent:
            break;
    }
    return "silent";
}

const char* SeverityClass(AlarmSeverity severity) {
    return severity == AlarmSeverity::kCritical ? "critical" : "warning";
}

// The columns that hold a packet as filled outlines of their lowest and highest values: one
// shape per run of columns without a gap, so a silence shows as a break.
std::string Envelope(const ColumnSeries& s, const TimeScale& time, const ValueScale& value,
                     const char* cssClass) {
    std::string out;
    const double columnWidth = (time.right - time.left) / kReportColumns;
    for (int c = 0; c < kReportColumns;) {
        if (!s.held[c]) {
            ++c;
            continue;
        }
        int end = c;
        while (end < kReportColumns && s.held[end]) ++end;
        std::string points;
        for (int i = c; i < end; ++i) {
            const double x = time.left + columnWidth * (i + 0.5);
            points += N(x) + "," + N(value.Y(s.hi[i])) + " ";
        }
        for (int i = end - 1; i >= c; --i) {
            const double x = time.left + columnWidth * (i + 0.5);
            points += N(x) + "," + N(value.Y(s.lo[i])) + " ";
        }
        points.pop_back();
        out += std::string("<polygon class=\"") + cssClass + "\" points=\"" + points + "\"/>";
        c = end;
    }
    return out;
}

}  // namespace

QualityClass ClassOf(const QualityBucket& bucket) {
    const long long sent = bucket.accepted + bucket.lost;
    if (bucket.accepted == 0) return QualityClass::kSilent;
    const double share = static_cast<double>(bucket.accepted) / static_cast<double>(sent);
    if (share >= 0.99) return QualityClass::kGood;
    if (share >= 0.90) return QualityClass::kFair;
    return QualityClass::kPoor;
}

std::string QualityStripSvg(const MatchFigures& f) {
    const TimeScale time{f.durationNs, 30, kRight - 20};
    std::string out = SvgOpen(58, "Link quality per " + ReportDurationText(f.qualityBucketNs));
    // The dropouts above the strip, each as long as it lasted.
    for (const Dropout& d : f.dropoutList) {
        const double x = time.X(d.startNs);
        out += "<rect class=\"dropout\" x=\"" + N(x) + "\" y=\"0\" width=\"" +
               N(std::max(1.5, time.X(d.startNs + d.lengthNs) - x)) + "\" height=\"7\"><title>" +
               HtmlText(ReportClockText(d.startNs) + ": no packet for " +
                        ReportDurationText(d.lengthNs)) +
               "</title></rect>";
    }
    for (std::size_t i = 0; i < f.quality.size(); ++i) {
        const QualityBucket& b = f.quality[i];
        const int64_t from = static_cast<int64_t>(i) * f.qualityBucketNs;
        const int64_t to = std::min(f.durationNs, from + f.qualityBucketNs);
        const double x = time.X(from);
        const double w = std::max(0.5, time.X(to) - x);
        const long long sent = b.accepted + b.lost;
        std::string tip = ReportClockText(from) + "\xE2\x80\x93" + ReportClockText(to) + ": " +
                          std::to_string(b.accepted) + " accepted, " + std::to_string(b.lost) +
                          " lost, " + std::to_string(b.damaged) + " damaged";
        if (sent > 0) {
            tip += " (" +
                   ReportPercentText(static_cast<double>(b.accepted) / static_cast<double>(sent)) +
                   " arrived)";
        }
        out += std::string("<rect class=\"q-") + ClassName(ClassOf(b)) + "\" x=\"" + N(x) +
               "\" y=\"10\" width=\"" + N(w) + "\" height=\"24\"><title>" + HtmlText(tip) +
               "</title></rect>";
    }
    out += TimeTicks(time, 36);
    return out + "</svg>";
}

std::string BatteryCurveSvg(const MatchFigures& f) {
    const ValueStatistics& battery = f.values[kReportBattery];
    double lo = battery.min;
    double hi = battery.max;
    for (const BatteryLevel& level : f.batteryLevels) {
        lo = std::min(lo, level.volts);
        hi = std::max(hi, level.volts);
    }
    lo = std::floor(lo - 0.2);
    hi = std::ceil(hi + 0.2);
    const TimeScale time{f.durationNs, kLeft, kRight - 20};
    const ValueScale value{lo, hi, 8, 200};
    std::string out = SvgOpen(226, "Battery voltage over the capture");
    const double step = hi - lo > 8 ? 2 : hi - lo > 3 ? 1 : 0.5;
    out += "<g class=\"grid\">";
    for (double v = lo; v <= hi + 1e-9; v += step) {
        out += "<line x1=\"" + N(time.left) + "\" y1=\"" + N(value.Y(v)) + "\" x2=\"" +
               N(time.right) + "\" y2=\"" + N(value.Y(v)) + "\"/><text x=\"" + N(time.left - 6) +
               "\" y=\"" + N(value.Y(v) + 4) + "\" text-anchor=\"end\">" +
               DecimalText(v, step < 1 ? 1 : 0) + " V</text>";
    }
    out += "</g>";
    for (const BatteryLevel& level : f.batteryLevels) {
        const double y = value.Y(level.volts);
        out += std::string("<g class=\"level ") + SeverityClass(level.severity) + "\"><line x1=\"" +
               N(time.left) + "\" y1=\"" + N(y) + "\" x2=\"" + N(time.right) + "\" y2=\"" + N(y) +
               "\"/><text x=\"" + N(time.right) + "\" y=\"" + N(y - 4) + "\" text-anchor=\"end\">" +
               DecimalText(level.volts, 1) + " V " + HtmlText(level.name) + "</text></g>";
    }
    if (battery.count > 0) {
        out += Envelope(f.series[kReportBattery], time, value, "curve");
        const double x = time.X(f.batteryMinAtNs);
        const double y = value.Y(f.batteryMinTenths / 10.0);
        out += "<g class=\"lowest\"><circle cx=\"" + N(x) + "\" cy=\"" + N(y) +
               "\" r=\"4\"/><text x=\"" + N(x) + "\" y=\"" + N(y + 16) + "\" text-anchor=\"" +
               Anchor(x, time) + "\">lowest " + ReportVoltsText(f.batteryMinTenths) + " at " +
               ReportClockText(f.batteryMinAtNs) + "</text></g>";
    }
    out += TimeTicks(time, 204);
    return out + "</svg>";
}

std::string AlarmTimelineSvg(const MatchFigures& f) {
    if (f.alarms.empty()) return "";
    std::vector<std::string> rows;
    for (const AlarmSpan& a : f.alarms) {
        if (std::find(rows.begin(), rows.end(), a.name) == rows.end()) rows.push_back(a.name);
    }
    constexpr double kRow = 20;
    const double height = kRow * static_cast<double>(rows.size()) + 26;
    const TimeScale time{f.durationNs, 200, kRight};
    std::string out = SvgOpen(height, "Alarm timeline");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += "<text x=\"0\" y=\"" + N(kRow * static_cast<double>(r) + 14) + "\">" +
               HtmlText(rows[r].size() > 28 ? rows[r].substr(0, 27) + "\xE2\x80\xA6" : rows[r]) +
               "</text>";
    }
    for (const AlarmSpan& a : f.alarms) {
        const auto r =
            static_cast<double>(std::find(rows.begin(), rows.end(), a.name) - rows.begin());
        const double x = time.X(a.startNs);
        const double w = std::max(2.0, time.X(a.startNs + a.durationNs) - x);
        out += std::string("<rect class=\"alarm ") + SeverityClass(a.severity) + "\" x=\"" + N(x) +
               "\" y=\"" + N(kRow * r + 3) + "\" width=\"" + N(w) + "\" height=\"" + N(kRow - 6) +
               "\"><title>" +
               HtmlText(ReportClockText(a.startNs) + " " + a.name + " for " +
                        ReportDurationText(a.durationNs) + ": " + a.message) +
               "</title></rect>";
    }
    for (const ReportMark& m : f.marks) {
        if (m.timeNs < 0 || m.timeNs > f.durationNs) continue;
        const double x = time.X(m.timeNs);
        out += "<path class=\"mark\" d=\"M" + N(x) + " " + N(height - 26) + "l-4 -6h8z\"><title>" +
               HtmlText(ReportClockText(m.timeNs) + " " + m.text) + "</title></path>";
    }
    out += TimeTicks(time, height - 24);
    return out + "</svg>";
}

std::string ValuePlotSvg(const MatchFigures& f, int v) {
    const ValueStatistics& s = f.values[v];
    const bool lamp = v < kLedCount;
    const double lo = lamp ? 0 : s.min;
    const double hi = lamp ? 1 : s.max;
    const double pad = lamp ? 0 : (hi - lo) * 0.05;
    const TimeScale time{f.durationNs, 2, kWidth - 2};
    const ValueScale value{lo - pad, hi + pad, 4, 116};
    const std::string name = v == kReportBattery ? "Battery" : f.labels[v];
    std::string out = SvgOpen(120, name + " over the capture");
    out += "<rect class=\"frame\" x=\"1\" y=\"1\" width=\"998\" height=\"118\"/>";
    out += Envelope(f.series[v], time, value, lamp ? "lamp" : "curve");
    return out + "</svg>";
}
