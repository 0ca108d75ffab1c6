// orvane-tool robots: every robot of a broker as one table, for a team's or an event's
// scripts, the same rows the Robots window shows (robots/robot_overview.h): a text table for a
// terminal or one JSON object per robot per line, once or every second. Exits 1 when any
// robot has a critical alarm.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/diag.h"
#include "platform/broker_options.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "robots/profile_store.h"
#include "robots/robot_overview.h"
#include "robots/robot_text.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;
// The main thread's look at the overview and the signals.
constexpr int64_t kPollNs = 250000000;
// How long --once watches after the broker took the subscriptions: the statuses it holds come
// at once, and the rules need a few seconds of stream (frames/s over one second, a battery
// below its threshold for one, no packet for two).
constexpr int64_t kOnceWatchNs = 3 * kSecondNs;
// How long the broker may take to accept the connection and the subscriptions, and how many
// attempts may fail (one second apart, then two: a broker that is down is told in 3 s).
constexpr int64_t kConnectWaitNs = 10 * kSecondNs;
constexpr uint64_t kFailedAttempts = 3;

const OptionDef kOptions[] = {
    {"broker", 0, "URL",
     "mqtt://[USER@]HOST[:PORT] or mqtts://... for TLS\n"
     "(default mqtt://localhost, port 1883; mqtts 8883)"},
    {"json", 0, nullptr, "one JSON object per robot per line instead of a table"},
    {"once", 0, nullptr,
     "watch for 3 s once the broker has answered, print once\n"
     "and exit (the default when standard output is no\n"
     "terminal)"},
    {"watch", 0, nullptr,
     "print again every second until SIGINT or SIGTERM (the\n"
     "default on a terminal)"},
    {"password-file", 0, "FILE", kPasswordFileHelp},
    {"ca", 0, "FILE", kCaHelp},
    {"cert", 0, "FILE", kCertHelp},
    {"key", 0, "FILE", kKeyHelp},
};

void DiscardTrace(const char*, std::size_t) {}

bool AnyCritical(const RobotOverview::Snapshot& s) {
    for (const RobotRow& row : s.rows) {
        if (row.rank == RobotRank::kCritical) return true;
    }
    return false;
}

std::string Render(const RobotOverview::Snapshot& s, bool json) {
    std::string text;
    if (json) {
        for (const RobotRow& row : s.rows) text += RobotJson(row) + '\n';
        return text;
    }
    text = FormatRobotTable(s.rows);
    if (s.malformedStatuses != 0) {
        text += std::to_string(s.malformedStatuses) + " status messages did not read.\n";
    }
    if (s.ignoredRobots != 0) {
        text += std::to_string(s.ignoredRobots) + " robots left out: the overview holds " +
                std::to_string(RobotBoard::kMaxRobots) + ".\n";
    }
    return text;
}

}  // namespace

const CommandDef kRobotsCommand{
    "orvane-tool robots", "",
    "Lists every robot of an MQTT broker: each one the broker holds a status for\n"
    "(orvane/NAME/status) and each one it carries reads for, worst first (critical,\n"
    "warning, offline, ok), with its team, channel, link, battery, frames/s, lost or\n"
    "damaged frames a minute, the time since its last read and its worst alarm, as\n"
    "the dashboard's Robots window shows them. Each robot's reads go through a link\n"
    "of their own and the alarm rules of its profile (the one in\n"
    "$XDG_CONFIG_HOME/orvane/profiles that lists its team number or its name), the\n"
    "default rules otherwise.",
    kOptions,
    "Exits 1 when any robot has a critical alarm (at the last table printed), 0\n"
    "otherwise, 2 when the broker cannot be reached or refuses."};

int RunRobots(int argc, char** argv) {
    const CommandDef& c = kRobotsCommand;
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    if (!parsed.operands.empty()) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[0]);
    }
    if (parsed.Has("once") && parsed.Has("watch")) {
        return UsageError(c, "choose one of --once and --watch");
    }
    const bool json = parsed.Has("json");
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    const bool watch = parsed.Has("watch") || (!parsed.Has("once") && terminal);
    const char* url = parsed.Value("broker");
    MqttClientOptions client;
    std::string path;
    if (int status = BrokerFromCommandLine(c, url != nullptr ? url : "mqtt://localhost", parsed,
                                           client, path);
        status >= 0) {
        return status;
    }
    if (!path.empty()) return UsageError(c, "--broker takes no robot's name: mqtt://HOST[:PORT]");

    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);
    RobotOverview overview;
    std::string error;
    if (!overview.Start(client, ProfileRules(ProfileStore().ReadAll()), error))
        return CommandFailure(c, "%s", error.c_str());

    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t start = MonotonicNs();
    int64_t subscribedAt = -1;
    int64_t printedAt = -1;
    bool critical = false;
    for (;;) {
        AddNanoseconds(&next, kPollNs);
        if (!SleepUntil(next)) break;
        const int64_t now = MonotonicNs();
        RobotOverview::Snapshot s = overview.snapshot();
        if (subscribedAt < 0) {
            if (s.subscribed) {
                subscribedAt = now;
            } else if (s.connection.state == MqttState::kRefused ||
                       (s.connection.state == MqttState::kReconnecting &&
                        s.connection.attempts >= kFailedAttempts) ||
                       now - start >= kConnectWaitNs) {
                overview.Stop();
                return CommandFailure(c, "cannot reach the broker %s: %s",
                                      client.broker.host.c_str(),
                                      MqttStatusText(s.connection).c_str());
            } else {
                continue;
            }
        }
        if (!watch) {
            if (now - subscribedAt < kOnceWatchNs) continue;
            overview.Stop();
            if (int status = PrintOutput(c, Render(s, json)); status != 0) return status;
            return AnyCritical(s) ? 1 : kExitOk;
        }
        if (printedAt >= 0 && now - printedAt < kSecondNs) continue;
        printedAt = now;
        std::string text = Render(s, json);
        // A terminal shows the newest table in place of the last.
        if (terminal && !json) text = "\x1b[H\x1b[2J" + text;
        if (int status = PrintOutput(c, text); status != 0) return status;
        critical = AnyCritical(s);
    }
    overview.Stop();
    return critical ? 1 : kExitOk;
}
