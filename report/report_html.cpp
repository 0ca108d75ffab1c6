#include "report/report_html.h"

#include "base/version.h"
#include "link/decimal_text.h"
#include "report/report_charts.h"
#include "report/report_text.h"

namespace {

// Print first: A4 with room for Letter, colours kept on paper, no section cut by a page end
// where it fits on one page.
const char kStyle[] = R"(<style>
@page { size: A4; margin: 14mm 12mm; }
* { box-sizing: border-box; }
html { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt;
  color: #1a1a1a; background: #fff; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0 auto; max-width: 190mm; padding: 6mm 0; }
h1 { font-size: 17pt; margin: 0 0 1mm; }
h2 { font-size: 12pt; margin: 5mm 0 2mm; padding-bottom: 1mm; border-bottom: 1px solid #999; }
p { margin: 1mm 0; }
.sub { color: #555; margin: 0 0 3mm; }
section { break-inside: avoid; }
section.long { break-inside: auto; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 0.6mm 3mm 0.6mm 0; vertical-align: top; }
tr { break-inside: avoid; }
table.facts th { font-weight: normal; color: #555; padding-right: 6mm; }
table.list { width: 100%; }
table.list th { border-bottom: 1px solid #999; font-weight: bold; }
table.list td { border-bottom: 1px solid #e4e4e4; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
.cols { display: flex; gap: 8mm; }
.cols > * { flex: 1; }
svg { display: block; margin: 1mm 0; overflow: visible; }
svg text { font-size: 14px; fill: #333; }
.axis line, .grid line { stroke: #999; stroke-width: 0.7; }
.grid line { stroke: #ddd; }
.q-good { fill: #2e9d4c; } .q-fair { fill: #e0a100; } .q-poor { fill: #d23c3c; }
.q-silent { fill: #bdbdbd; }
.key { display: inline-block; width: 3mm; height: 3mm; margin: 0 1mm 0 3mm;
  vertical-align: -0.3mm; }
.key.q-good { background: #2e9d4c; } .key.q-fair { background: #e0a100; }
.key.q-poor { background: #d23c3c; } .key.q-silent { background: #bdbdbd; }
.key.dropout { background: #222; height: 1.5mm; }
.dropout { fill: #222; }
.curve { fill: #1f6fd1; stroke: #1f6fd1; stroke-width: 1.5; stroke-linejoin: round; }
.lamp { fill: #7cb342; stroke: #7cb342; stroke-width: 1; }
.level line { stroke-width: 1.2; stroke-dasharray: 6 4; }
.level.warning line { stroke: #e0a100; } .level.critical line { stroke: #d23c3c; }
.lowest circle { fill: none; stroke: #d23c3c; stroke-width: 2; }
.lowest text { fill: #d23c3c; font-weight: bold; }
.alarm.warning { fill: #e0a100; } .alarm.critical { fill: #d23c3c; }
.mark { fill: #333; }
.frame { fill: none; stroke: #ddd; }
.sev-critical { color: #b3261e; font-weight: bold; } .sev-warning { color: #8a6100; }
.plots { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2mm 5mm; }
.plots figure { margin: 0; break-inside: avoid; }
.plots figcaption { font-size: 8.5pt; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; }
.notes { color: #8a6100; }
footer { margin-top: 6mm; color: #777; font-size: 8pt; }
</style>
)";

std::string Cell(const char* figure, const std::string& text) {
    return std::string("<td data-figure=\"") + figure + "\">" + text + "</td>";
}

std::string TimedCell(const char* figure, const std::string& text, int64_t atNs) {
    return std::string("<td data-figure=\"") + figure + "\" data-time=\"" +
           ReportSecondsText(atNs) + "\">" + text + "</td>";
}

std::string Fact(const char* label, const std::string& cell) {
    return std::string("<tr><th>") + label + "</th>" + cell + "</tr>\n";
}

std::string NumberList(const std::vector<int>& values) {
    if (values.empty()) return "none seen";
    std::string out;
    for (std::size_t i = 0; i < values.size() && i < 8; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    if (values.size() > 8) out += " and " + std::to_string(values.size() - 8) + " more";
    return out;
}

std::string Time(int64_t ns) { return ReportClockText(ns); }

std::string CaptureSection(const MatchFigures& f) {
    std::string out = "<section id=\"capture\"><h2>Capture</h2>\n<table class=\"facts\">\n";
    out += Fact("File", Cell("file", HtmlText(f.captureName)));
    out += Fact("Start", Cell("start", ReportUtcText(f.startUnixNs)));
    out += Fact("Duration", Cell("duration", ReportDurationText(f.durationNs)));
    out += Fact(f.teams.size() > 1 ? "Teams" : "Team", Cell("team", NumberList(f.teams)));
    out += Fact(f.channels.size() > 1 ? "Channels" : "Channel",
                Cell("channel", NumberList(f.channels)));
    out += Fact("Reads", Cell("reads", std::to_string(f.reads)));
    out += Fact("Marks", Cell("marks", std::to_string(f.marks.size())));
    out += "</table>\n";
    out +=
        "<p id=\"clock\">Times such as 00:12.3 count from the capture's first packet, as "
        "Orvane's playback clock does: open the recording and go to that position.</p>\n";
    if (!f.marks.empty()) {
        out +=
            "<table class=\"list\" id=\"marks\"><tr><th>Time</th><th>Kind</th><th>Mark</th>"
            "</tr>\n";
        for (const ReportMark& m : f.marks) {
            out += "<tr data-time=\"" + ReportSecondsText(m.timeNs) + "\"><td>" + Time(m.timeNs) +
                   "</td><td>" + KindWord(m.kind) + "</td><td>" + HtmlText(m.text) + "</td></tr>\n";
        }
        out += "</table>\n";
    }
    for (const std::string& note : f.notes)
        out += "<p class=\"notes\">" + HtmlText(note) + "</p>\n";
    return out + "</section>\n";
}

std::string LinkSection(const MatchFigures& f) {
    std::string out = "<section id=\"link\"><h2>Link</h2>\n<table class=\"facts\">\n";
    out += Fact("Frames accepted", Cell("accepted", std::to_string(f.accepted)));
    out += Fact("Damaged", Cell("damaged", std::to_string(f.damaged())) + "<td>" +
                               std::to_string(f.badCrc) + " bad CRC, " +
                               std::to_string(f.cutShort) + " cut short</td>");
    out += Fact("Lost in sequence gaps", Cell("lost", std::to_string(f.lostInGaps)) + "<td>" +
                                             std::to_string(f.outOfSequence) +
                                             " of them arrived whole, out of sequence</td>");
    out += Fact("Share lost", Cell("lost-share", ReportPercentText(f.lostShare())));
    out += Fact(
        "Longest silence",
        TimedCell("longest-silence", ReportDurationText(f.longestSilenceNs), f.longestSilenceAtNs) +
            "<td>from " + Time(f.longestSilenceAtNs) + "</td>");
    out += Fact("Dropouts", Cell("dropouts", std::to_string(f.dropouts)) + "<td>" +
                                ReportDurationText(f.dropoutNs) +
                                " in all without a packet for over " +
                                ReportDurationText(kDropoutNs) + "</td>");
    out += "</table>\n";
    if (!f.dropoutList.empty()) {
        out +=
            "<table class=\"list\" id=\"dropouts\"><tr><th>Dropout from</th>"
            "<th class=\"n\">Length</th></tr>\n";
        for (const Dropout& d : f.dropoutList) {
            out += "<tr data-dropout=\"" + ReportSecondsText(d.startNs) + "\"><td>" +
                   Time(d.startNs) + "</td><td class=\"n\">" + ReportDurationText(d.lengthNs) +
                   "</td></tr>\n";
        }
        if (f.dropouts > static_cast<long long>(f.dropoutList.size())) {
            out += "<tr><td colspan=\"2\">and " +
                   std::to_string(f.dropouts - static_cast<long long>(f.dropoutList.size())) +
                   " more</td></tr>\n";
        }
        out += "</table>\n";
    }
    out += "<p>Link quality per " + ReportDurationText(f.qualityBucketNs) +
           ", the share of the frames sent that arrived:"
           "<span class=\"key q-good\"></span>99 % or more"
           "<span class=\"key q-fair\"></span>90 % or more"
           "<span class=\"key q-poor\"></span>less"
           "<span class=\"key q-silent\"></span>no frame"
           "<span class=\"key dropout\"></span>dropout</p>\n";
    out += QualityStripSvg(f) + "\n";
    return out + "</section>\n";
}

std::string BatterySection(const MatchFigures& f) {
    const ValueStatistics& b = f.values[kReportBattery];
    std::string out = "<section id=\"battery\"><h2>Battery</h2>\n";
    if (b.count == 0) return out + "<p>No packet was accepted.</p></section>\n";
    out += "<table class=\"facts\">\n";
    out += Fact("Lowest",
                TimedCell("battery-min", ReportVoltsText(f.batteryMinTenths), f.batteryMinAtNs) +
                    "<td>at " + Time(f.batteryMinAtNs) + "</td>");
    out += Fact("Highest", Cell("battery-max", DecimalText(b.max, 1) + " V"));
    out += Fact("Mean", Cell("battery-mean", DecimalText(b.Mean(), 2) + " V"));
    for (std::size_t i = 0; i < f.batteryLevels.size(); ++i) {
        const BatteryLevel& level = f.batteryLevels[i];
        const std::string label = "Below " + DecimalText(level.volts, 1) + " V";
        out += "<tr><th>" + label + "</th><td data-figure=\"below-" + DecimalText(level.volts, 1) +
               "\">" + ReportDurationText(level.belowNs) + "</td><td>" + HtmlText(level.name) +
               "</td></tr>\n";
    }
    out += "</table>\n" + BatteryCurveSvg(f) + "\n";
    return out + "</section>\n";
}

std::string AlarmsSection(const MatchFigures& f) {
    std::string out = "<section id=\"alarms\" class=\"long\"><h2>Alarms</h2>\n";
    if (f.alarms.empty()) return out + "<p data-figure=\"alarms\">No alarm fired.</p></section>\n";
    out += "<p data-figure=\"alarms\">" + std::to_string(f.alarms.size()) +
           (f.alarms.size() == 1 ? " alarm" : " alarms") + " fired.</p>\n";
    out += AlarmTimelineSvg(f) + "\n";
    out +=
        "<table class=\"list\" id=\"alarm-list\"><tr><th>Start</th><th class=\"n\">Duration"
        "</th><th>Severity</th><th>Alarm</th><th class=\"n\">Value</th><th>Message</th></tr>\n";
    for (const AlarmSpan& a : f.alarms) {
        const char* severity = SeverityWord(a.severity);
        out += "<tr data-time=\"" + ReportSecondsText(a.startNs) + "\" data-duration=\"" +
               ReportSecondsText(a.durationNs) + "\"><td>" + Time(a.startNs) +
               "</td><td class=\"n\">" + ReportDurationText(a.durationNs) +
               (a.activeAtEnd ? " (to the end)" : "") + "</td><td class=\"sev-" + severity + "\">" +
               severity + "</td><td>" + HtmlText(a.name) + "</td><td class=\"n\">" +
               HtmlText(a.value) + "</td><td>" + HtmlText(a.message) + "</td></tr>\n";
    }
    return out + "</table>\n</section>\n";
}

std::string SignalsSection(const MatchFigures& f) {
    std::string out = "<section id=\"signals\" class=\"long\"><h2>Signals</h2>\n";
    out +=
        "<table class=\"list\" id=\"signal-table\"><tr><th>Signal</th><th class=\"n\">Min</th>"
        "<th class=\"n\">Max</th><th class=\"n\">Mean</th><th class=\"n\">Time on</th>"
        "<th class=\"n\">Changes</th></tr>\n";
    const double duration = static_cast<double>(f.durationNs);
    std::vector<int> changed;
    for (int v = 0; v < kReportValueCount; ++v) {
        const ValueStatistics& s = f.values[v];
        const bool lamp = v < kLedCount;
        const bool battery = v == kReportBattery;
        const std::string name = battery ? "Battery" : f.labels[v];
        out += "<tr data-signal=\"" + std::to_string(v) + "\"><td>" + HtmlText(name) + "</td>";
        if (s.count == 0) {
            out += "<td colspan=\"5\">no packet</td></tr>\n";
            continue;
        }
        if (s.min != s.max) changed.push_back(v);
        if (lamp) {
            const std::string share =
                duration > 0
                    ? " (" + ReportPercentText(static_cast<double>(s.onNs) / duration) + ")"
                    : "";
            out += "<td></td><td></td><td></td><td class=\"n\">" + ReportDurationText(s.onNs) +
                   share + "</td><td class=\"n\">" + std::to_string(s.changes) + "</td>";
        } else {
            const int decimals = battery ? 1 : 0;
            const std::string unit = battery ? " V" : "";
            out += "<td class=\"n\">" + DecimalText(s.min, decimals) + unit +
                   "</td><td class=\"n\">" + DecimalText(s.max, decimals) + unit +
                   "</td><td class=\"n\">" + DecimalText(s.Mean(), decimals + 1) + unit +
                   "</td><td></td><td></td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
    if (!changed.empty()) {
        out += "<h2>Signals that changed</h2>\n<div class=\"plots\">\n";
        for (int v : changed) {
            const ValueStatistics& s = f.values[v];
            const std::string name = v == kReportBattery ? "Battery" : f.labels[v];
            const std::string range =
                v < kLedCount ? "on " + ReportDurationText(s.onNs)
                              : DecimalText(s.min, v == kReportBattery ? 1 : 0) + "\xE2\x80\x93" +
                                    DecimalText(s.max, v == kReportBattery ? 1 : 0);
            out += "<figure><figcaption>" + HtmlText(name) + " \xC2\xB7 " + range +
                   "</figcaption>" + ValuePlotSvg(f, v) + "</figure>\n";
        }
        out += "</div>\n";
    }
    return out + "</section>\n";
}

}  // namespace

std::string MatchReportHtml(const MatchFigures& f) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"orvane-tool " +
        std::string(kVersion) + "\">\n<title>Match report: " + HtmlText(f.captureName) +
        "</title>\n" + kStyle + "</head>\n<body>\n";
    out += "<h1>Match report</h1>\n<p class=\"sub\">" + HtmlText(f.captureName) + " \xC2\xB7 " +
           ReportUtcText(f.startUnixNs) + " \xC2\xB7 " + ReportDurationText(f.durationNs) +
           ". Times are counted from the capture's start, as the player shows them.</p>\n";
    out += CaptureSection(f);
    out += LinkSection(f);
    out += BatterySection(f);
    out += AlarmsSection(f);
    out += SignalsSection(f);
    out += "<footer>Made by orvane-tool " + std::string(kVersion) + " from " +
           HtmlText(f.captureName) + ".</footer>\n</body>\n</html>\n";
    return out;
}
