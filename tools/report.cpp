// orvane-tool report: the match report of a capture, one self-contained HTML page.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "report/match_report.h"
#include "report/report_html.h"
#include "tools/rules_option.h"
#include "tools/tool_verbs.h"

namespace {

const OptionDef kOptions[] = {
    {"out", 'o', "FILE",
     "where the page goes (default: the capture's name with\n"
     ".html for .pcap, beside it; '-' is standard output)"},
    {"rules", 0, "FILE",
     "the alarm rules (default: alarms.ini in the config\n"
     "folder, or the default rules when it does not exist)"},
};

}  // namespace

const CommandDef kReportCommand{
    "orvane-tool report", "CAPTURE",
    "Writes the match report of a capture (pcap, as 'orvane-tool record' and File >\n"
    "Record Stream... write it): one HTML page with everything inline, no script, that\n"
    "any browser opens and prints. Every time in it is counted from the capture's first\n"
    "record, as the player's clock and decode --csv's time column count it; every number\n"
    "comes from the packets decode --csv writes a row for.\n"
    "  Capture  the file, its UTC start, duration, team and channel, how many reads it\n"
    "           holds, and the marks of FILE.pcap.marks\n"
    "  Link     frames accepted; damaged (bad CRC, cut short); lost in sequence gaps\n"
    "           (what the sequence numbers between accepted packets leave out); the\n"
    "           share lost; the longest silence and when; every dropout (no packet for\n"
    "           over a second) with its time; a strip of the share of frames that\n"
    "           arrived per 10 s\n"
    "  Battery  its curve, lowest read-out and when, the time below each level of the\n"
    "           rules' battery alarms\n"
    "  Alarms   a timeline and a list: each alarm's start, duration, severity, value and\n"
    "           message, as 'orvane-tool alarms' finds them with the same rules\n"
    "  Signals  one table of all 45 signals and the battery: minimum, maximum and mean\n"
    "           of the read-outs, time on and changes of the lamps, and a small plot of\n"
    "           each signal that changed\n"
    "A packet's value holds until the next packet, for at most a second (over a longer\n"
    "silence nothing is known); means are over the packets.",
    kOptions,
    "Exit status: 0 when the page was written, 2 for a bad option, an unreadable\n"
    "capture or rules file, or a page that cannot be written."};

namespace {

struct ReportOptions {
    const char* capture = nullptr;
    const char* out = nullptr;  // null: beside the capture
    const char* rules = nullptr;
};

int ParseOptions(int argc, char** argv, ReportOptions& options) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kReportCommand, argc, argv, parsed); status >= 0) {
        return status;
    }
    options.out = parsed.Value("out");
    options.rules = parsed.Value("rules");
    if (parsed.operands.empty()) return UsageError(kReportCommand, "no capture given");
    if (parsed.operands.size() > 1) {
        return UsageError(kReportCommand, "unexpected argument '%s'", parsed.operands[1]);
    }
    options.capture = parsed.operands[0];
    if (std::strcmp(options.capture, "-") == 0) {
        return UsageError(kReportCommand, "the capture must be a file: the report reads it twice");
    }
    return -1;
}

}  // namespace

int RunReport(int argc, char** argv) {
    ReportOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0) return status;
    MatchReportOptions report;
    if (int status = LoadToolRules(kReportCommand, options.rules, report.rules); status >= 0) {
        return status;
    }
    std::string error;
    if (options.out != nullptr && std::strcmp(options.out, "-") == 0) {
        auto figures = std::make_unique<MatchFigures>();
        if (!ComputeMatchFigures(options.capture, report, *figures, error)) {
            return CommandFailure(kReportCommand, "%s", error.c_str());
        }
        return PrintOutput(kReportCommand, MatchReportHtml(*figures));
    }
    const std::string out = options.out != nullptr ? options.out : MatchReportPath(options.capture);
    if (!WriteMatchReport(options.capture, out, report, error)) {
        return CommandFailure(kReportCommand, "%s", error.c_str());
    }
    return PrintOutput(kReportCommand, "wrote " + out + "\n");
}
