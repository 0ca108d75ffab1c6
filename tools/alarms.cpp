// orvane-tool alarms: runs a capture, or a live port, through the dashboard link and the
// alarm engine, with the capture's record times (or the reads' own) as the clock, and prints
// every alarm that fires or clears.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alarms/alarm_monitor.h"
#include "alarms/alarm_watch.h"
#include "base/diag.h"
#include "platform/capture_file.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/text_codec.h"
#include "session/stream_core.h"
#include "tools/rules_option.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int kExitCritical = 1;
constexpr int64_t kNsPerSecond = 1'000'000'000;

const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "watch a live port instead of a capture: COMn as the\n"
     "dashboard names it, or a device path; runs until\n"
     "SIGINT or SIGTERM"},
    {"rules", 0, "FILE",
     "the alarm rules (default: alarms.ini in the config\n"
     "folder, or the default rules when it does not exist)"},
    {"json", 0, nullptr,
     "one JSON object per event instead of a text line:\n"
     "  {\"event\":\"fired\",\"time\":12.5,\"utc\":\"...\",\n"
     "   \"rule\":\"battery-low\",\"name\":\"Battery low\",\n"
     "   \"value\":10.9,\"severity\":\"warning\",\n"
     "   \"message\":\"Battery below 11.0 V\"}\n"
     "  {\"event\":\"cleared\",...,\"value\":11.2,\n"
     "   \"severity\":\"warning\",\"duration\":3.25}"},
};

}  // namespace

const CommandDef kAlarmsCommand{
    "orvane-tool alarms", "CAPTURE | --port COMn|DEVICE",
    "Runs a capture (pcap, as 'orvane-tool record' and File > Record Stream... write\n"
    "it; '-' is standard input) through the dashboard link and the alarm rules, with\n"
    "the capture's record times as the clock, and prints every alarm that fires or\n"
    "clears: the time since the capture's first record, the UTC time, the event, the\n"
    "rule, the value and the severity, then the message (fired) or how long the alarm\n"
    "was active (cleared):\n"
    "  2.000000000 2024-05-01T18:04:07.000000000Z fired no-packet 2.000 critical "
    "No packet for 2 s\n"
    "  3.013000000 2024-05-01T18:04:08.013000000Z cleared no-packet 3.013 critical "
    "after 1.013000000 s\n"
    "Between two records the clock runs through every deadline of the rules, so a\n"
    "silence in the capture raises \"no packet\" when it would have live.\n"
    "With --port it reads the port as the dashboard does and prints each event as it\n"
    "happens, its time counted from the opening of the port.",
    kOptions,
    "Rules that cannot be read are named with their line on standard error; the\n"
    "others still apply.\n"
    "Exit status: 1 when a critical alarm fired, 0 when none did, 2 for a bad option,\n"
    "an unreadable capture, an unreadable rules file, or a port that cannot be opened\n"
    "or went away."};

namespace {

struct AlarmsOptions {
    const char* rules = nullptr;  // null: the config folder's file
    bool json = false;
    const char* capture = nullptr;
    const char* port = nullptr;
};

int ParseOptions(int argc, char** argv, AlarmsOptions& options) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kAlarmsCommand, argc, argv, parsed); status >= 0) {
        return status;
    }
    options.rules = parsed.Value("rules");
    options.json = parsed.Has("json");
    options.port = parsed.Value("port");
    const std::size_t wanted = options.port != nullptr ? 0 : 1;
    if (parsed.operands.size() < wanted) return UsageError(kAlarmsCommand, "no capture given");
    if (parsed.operands.size() > wanted) {
        return UsageError(kAlarmsCommand, "unexpected argument '%s'", parsed.operands[wanted]);
    }
    if (options.port == nullptr) options.capture = parsed.operands[0];
    return -1;
}

// "12.345000000": seconds to the nanosecond.
std::string Seconds(int64_t ns) {
    char text[40];
    const char* sign = ns < 0 ? "-" : "";
    const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
    std::snprintf(text, sizeof text, "%s%llu.%09llu", sign,
                  static_cast<unsigned long long>(magnitude / kNsPerSecond),
                  static_cast<unsigned long long>(magnitude % kNsPerSecond));
    return text;
}

// "2024-05-01T18:04:05.123456789Z".
std::string Utc(int64_t unixNs) {
    int64_t second = unixNs / kNsPerSecond;
    int64_t ns = unixNs % kNsPerSecond;
    if (ns < 0) {
        ns += kNsPerSecond;
        --second;
    }
    const time_t t = static_cast<time_t>(second);
    struct tm utc;
    char date[32] = "";
    if (::gmtime_r(&t, &utc) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        date[0] = '\0';
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s.%09lldZ", date, static_cast<long long>(ns));
    return text;
}

// `text` as a JSON string: UTF-8 as it is, control characters escaped, and each byte that
// is not part of valid UTF-8 as U+FFFD, so the line is always valid JSON.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            const std::string piece = length != 0 ? text.substr(i, length) : std::string();
            if (length != 0 && piece.size() == length && IsValidUtf8(piece)) {
                out += piece;
                i += length;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

// Message text on one line: control characters become spaces.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

class EventPrinter {
  public:
    explicit EventPrinter(bool json) : m_json(json) {}

    bool criticalFired() const { return m_criticalFired; }

    // `e`, with its time counted from `startNs`.
    void Print(const AlarmEvent& e, int64_t startNs) {
        const bool fired = e.kind == AlarmEvent::Kind::kFired;
        if (fired && e.severity == AlarmSeverity::kCritical) m_criticalFired = true;
        const AlarmRule& r = *e.rule;
        const std::string since = Seconds(e.timeNs - startNs);
        const std::string value = FormatAlarmValue(r, e.value);
        std::string line;
        if (m_json) {
            line = std::string("{\"event\":\"") + (fired ? "fired" : "cleared") +
                   "\",\"time\":" + since + ",\"utc\":\"" + Utc(e.timeNs) +
                   "\",\"rule\":" + JsonString(r.id) + ",\"name\":" + JsonString(r.name) +
                   ",\"value\":" + value + ",\"severity\":\"" + SeverityWord(e.severity) + "\"";
            line += fired ? ",\"message\":" + JsonString(r.message)
                          : ",\"duration\":" + Seconds(e.durationNs);
            line += "}\n";
        } else {
            line = since + ' ' + Utc(e.timeNs) + (fired ? " fired " : " cleared ") + r.id + ' ' +
                   value + ' ' + SeverityWord(e.severity);
            if (!fired) {
                line += " after " + Seconds(e.durationNs) + " s";
            } else if (!r.message.empty()) {
                line += ' ' + OneLine(r.message);
            }
            line += '\n';
        }
        std::fputs(line.c_str(), stdout);
    }

  private:
    bool m_json;
    bool m_criticalFired = false;
};

// Trace copies of the link's lines are not part of this output.
void DiscardTrace(const char*, std::size_t) {}

}  // namespace

namespace {

// The port's reads through the session's core (the source switch and receive path the
// dashboard runs) to the rules' watch, on the monotonic clock, until a stop signal or the
// port goes away.
int WatchPort(const AlarmsOptions& options, std::vector<AlarmRule> rules) {
    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);
    // Each event goes out as it happens: a pipe would otherwise hold them back.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    EventPrinter printer(options.json);
    StreamCore core;
    SourceSwitch& sources = core.sources();
    // A tool ends with its port: a device that goes away is not waited for.
    sources.SetReconnect(false);
    const DashLink& link = core.link();
    AlarmWatch alarms(
        core.history(), [&sources] { return sources.StreamNow(); },
        [&link] { return CountersOf(link); });
    alarms.SetRules(std::move(rules));
    // The events' times are the monotonic clock of the reads; printed, they are the wall
    // clock as that runs from the opening.
    const int64_t wallOffsetNs = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_MONOTONIC);
    int64_t openedNs = 0;
    alarms.SetListener([&](const AlarmEvent& e) {
        AlarmEvent wall = e;
        wall.timeNs += wallOffsetNs;
        printer.Print(wall, openedNs + wallOffsetNs);
    });
    bool wentAway = false;
    SourceEnd lost;
    sources.Subscribe([&](const SourceEvent& e) {
        if (e.kind == SourceEvent::Kind::kOpened) {
            openedNs = e.clockNs;
            alarms.SourceOpened(e.clockNs);
        }
        if (e.kind == SourceEvent::Kind::kLost) {
            lost = e.end;
            wentAway = true;
        }
    });
    // COMn as the dashboard names it, anything else a device path.
    const std::string port = options.port;
    char* end = nullptr;
    const long named = port.compare(0, 3, "COM") == 0 ? std::strtol(port.c_str() + 3, &end, 10) : 0;
    const int n = named > 0 && named < 1000 && end != nullptr && *end == '\0' ? int(named) : 1;
    if (n == 1 && port != "COM1") sources.SetPortPath(1, port);
    PortFailure failure;
    if (!sources.OpenPort(n, &failure)) {
        return CommandFailure(kAlarmsCommand, "cannot watch %s: %s", options.port,
                              failure.problem.c_str());
    }
    ReceivePath& receive = core.receive();
    // The figures at rest are looked at again with the next read.
    const auto watchReads = [&] {
        if (alarms.figuresAtRest()) receive.AskForReadNotice();
    };
    receive.AskForPacketNotice();
    core.SetWake([&] {
        receive.AskForPacketNotice();
        alarms.TakePackets();
        alarms.LinkReceived();
        watchReads();
    });
    core.SetClockPart([&] { return alarms.NextDeadline(); },
                      [&](int64_t now) {
                          const int64_t due = alarms.NextDeadline();
                          if (due >= 0 && now >= due) alarms.OnClock(now);
                          watchReads();
                      });
    SetStopWake(core.loop().wakeFd());
    core.Run([&] { return wentAway || StopRequested().load(); });
    SetStopWake(-1);
    const std::string device = sources.device();
    sources.Shutdown();
    if (std::fflush(stdout) != 0) return CommandFailure(kAlarmsCommand, "cannot write the output");
    if (wentAway) {
        return CommandFailure(kAlarmsCommand, "%s (%s) stopped delivering: %s", options.port,
                              device.c_str(),
                              lost.what.empty() ? "it went away" : lost.what.c_str());
    }
    return printer.criticalFired() ? kExitCritical : kExitOk;
}

// The records of `name` ('-': standard input), each one read at its time.
int WatchCapture(const AlarmsOptions& options, std::vector<AlarmRule> rules) {
    CaptureReader capture;
    if (!capture.Open(options.capture)) {
        return CommandFailure(kAlarmsCommand, "cannot read %s: %s", options.capture,
                              capture.message().c_str());
    }
    SetTraceWriter(&DiscardTrace);
    EventPrinter printer(options.json);
    // Times count from the opening, which is the first record's time.
    AlarmMonitor monitor(std::move(rules),
                         [&](const AlarmEvent& e) { printer.Print(e, monitor.openedNs()); });
    unsigned long long records = 0;
    for (;;) {
        CaptureRecord record;
        const CaptureReader::Next next = capture.Read(record);
        if (next == CaptureReader::kRecord) {
            ++records;
            monitor.Feed(record.bytes, record.count, record.unixTimeNs);
            continue;
        }
        if (next == CaptureReader::kTruncated) {
            CommandWarning(kAlarmsCommand,
                           "%s ends inside record %llu; read up to the last whole record",
                           options.capture, records + 1);
        }
        if (next == CaptureReader::kError) {
            CommandFailure(kAlarmsCommand, "cannot read %s: %s", options.capture,
                           capture.message().c_str());
            return kExitFailure;
        }
        break;
    }
    if (std::fflush(stdout) != 0) return CommandFailure(kAlarmsCommand, "cannot write the output");
    return printer.criticalFired() ? kExitCritical : kExitOk;
}

}  // namespace

int RunAlarms(int argc, char** argv) {
    AlarmsOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0) return status;
    std::vector<AlarmRule> rules;
    if (int status = LoadToolRules(kAlarmsCommand, options.rules, rules); status >= 0) {
        return status;
    }
    if (options.port != nullptr) return WatchPort(options, std::move(rules));
    return WatchCapture(options, std::move(rules));
}
