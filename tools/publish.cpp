// orvane-tool publish: sends a robot's stream to an MQTT broker, for a dashboard in the pit, a
// mentor's laptop or an event's one view of every field: from a port (the dashboard's serial
// source), a capture played at its pace, or the simulator. The remote publisher
// (comm/remote_publisher.h) does the work; this picks the source, reopens a port whose device
// went away once it is back (as the dashboard does), shows progress on a terminal, ends on a
// broker that refuses the stream's topics or another publisher that had the name first, and
// ends cleanly.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/diag.h"
#include "comm/port_open.h"
#include "comm/remote_publisher.h"
#include "platform/broker_options.h"
#include "platform/command_line.h"
#include "tools/publish_sources.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// The main thread's look at the clock, the signals and the source: four times a second.
constexpr int64_t kPollNs = 250000000;
constexpr int64_t kNsPerSecond = 1000000000;
// What the status tells the viewers while the port's device is away: the dashboard's words.
constexpr char kDeviceLostState[] = "device lost, reconnecting";
constexpr char kDefaultBroker[] = "mqtt://localhost";

const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "publish what a serial port receives; a device that goes\n"
     "away is reopened when it is back, while the status says\n"
     "\"device lost, reconnecting\""},
    {"once", 0, nullptr,
     "with --port: end when the device goes away (status 2)\n"
     "instead of waiting for it"},
    {"replay", 0, "CAPTURE", "publish a capture, read by read at its recorded pace"},
    {"speed", 0, "X", "with --replay: X times as fast, 0.01..1000 (default 1)"},
    {"simulate", 0, nullptr, "publish the simulator's demo stream at the line rate"},
    {"broker", 0, "URL",
     "mqtt://[USER@]HOST[:PORT] or mqtts://... for TLS\n"
     "(default mqtt://localhost, port 1883; mqtts 8883)"},
    {"name", 0, "NAME",
     "the robot's name in the topics, 1 to 64 of A-Z a-z\n"
     "0-9 . _ - (default: the team number of the first\n"
     "accepted packet)"},
    {"password-file", 0, "FILE", kPasswordFileHelp},
    {"ca", 0, "FILE", kCaHelp},
    {"cert", 0, "FILE", kCertHelp},
    {"key", 0, "FILE", kKeyHelp},
    {"batch-ms", 0, "MS",
     "send reads that come within MS of the last sending\n"
     "with the next one, 0..1000 (default 0: each at once;\n"
     "40 halves the wake-ups at the line rate for 25 ms\n"
     "more delay on every other read)"},
    {"duration", 0, "S", "stop after S seconds"},
};

}  // namespace

const CommandDef kPublishCommand{
    "orvane-tool publish", "",
    "Publishes a robot's stream to an MQTT broker, from a port (--port), a capture\n"
    "(--replay) or the simulator (--simulate), so any number of dashboards and\n"
    "'orvane-tool record --remote' see it from anywhere the broker is reachable:\n"
    "  orvane/NAME/reads    every read of the port: a 20-byte header (version,\n"
    "                       time, sequence) and the read's bytes\n"
    "  orvane/NAME/packets  every accepted packet as JSON, decode --csv's fields\n"
    "  orvane/NAME/status   the link's state and rates once a second (retained);\n"
    "                       \"offline\" once the publisher has gone\n"
    "On a terminal it shows its progress once a second.",
    kOptions,
    "Stops at SIGINT or SIGTERM, after --duration, or at the end of the capture, and\n"
    "marks the robot offline on the broker; messages that could not be sent (broker\n"
    "away) are counted as dropped. It ends with status 2 when the broker refuses one\n"
    "of the topics (an MQTT 5 broker says so; its ACL, say) and when another\n"
    "publisher already sends under the name; one that comes later is warned of. The\n"
    "password is read from --password-file or ORVANE_MQTT_PASSWORD, never from the\n"
    "command line, and is never printed."};

namespace {

struct PublishArgs {
    const char* port = nullptr;
    const char* replay = nullptr;
    double speed = 1;
    bool speedGiven = false;
    bool simulate = false;
    bool once = false;
    const char* broker = kDefaultBroker;
    const char* name = nullptr;
    double duration = 0;  // 0: no end
    long long batchMs = 0;
};

int ParseArgs(int argc, char** argv, PublishArgs& args, ParsedCommandLine& parsed) {
    const CommandDef& c = kPublishCommand;
    if (int status = ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    int status = -1;
    for (const ParsedCommandLine::Given& given : parsed.options) {
        const std::string o = given.option->name;
        if (o == "port") {
            args.port = given.value;
        } else if (o == "replay") {
            args.replay = given.value;
        } else if (o == "speed") {
            if (!NumberValue(c, "speed", given.value, 0.01, 1000, args.speed, status))
                return status;
            args.speedGiven = true;
        } else if (o == "simulate") {
            args.simulate = true;
        } else if (o == "once") {
            args.once = true;
        } else if (o == "broker") {
            args.broker = given.value;
        } else if (o == "name") {
            args.name = given.value;
        } else if (o == "batch-ms") {
            if (!IntegerValue(c, "batch-ms", given.value, 0, 1000, args.batchMs, status))
                return status;
        } else if (o == "duration") {
            if (!NumberValue(c, "duration", given.value, 0.001, 1e9, args.duration, status))
                return status;
        }
    }
    if (!parsed.operands.empty()) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[0]);
    }
    const int sources = (args.port != nullptr) + (args.replay != nullptr) + args.simulate;
    if (sources != 1) return UsageError(c, "choose one of --port, --replay and --simulate");
    if (args.speedGiven && args.replay == nullptr) return UsageError(c, "--speed needs --replay");
    if (args.once && args.port == nullptr) return UsageError(c, "--once goes with --port");
    if (args.name != nullptr && !IsValidRemoteName(args.name)) {
        return UsageError(c, "'%s' is no robot name (1 to 64 of A-Z a-z 0-9 . _ -)", args.name);
    }
    return -1;
}

// Installed by RunPublish as the trace writer; it drops what it is handed, so no trace text mixes
// with the progress line.
void DiscardTrace(const char*, std::size_t) {}

// Hands the source's reads to the publisher and notes the source's end.
class PublishReceiver : public ReadReceiver {
  public:
    explicit PublishReceiver(RemotePublisher& publisher) : m_publisher(publisher) {}
    void OnRead(const SourceRead& read) override { m_publisher.OnRead(read); }
    void OnSourceEnded(const SourceEnd& end) override {
        m_end = end;
        // Set after m_end is filled in: whoever sees the flag as true also sees the complete
        // SourceEnd, which is what lets end() return a plain reference without a lock.
        m_ended.store(true);
    }
    bool ended() const { return m_ended.load(); }
    const SourceEnd& end() const { return m_end; }  // once ended() is true

  private:
    RemotePublisher& m_publisher;
    SourceEnd m_end;
    std::atomic<bool> m_ended{false};
};

}  // namespace

int RunPublish(int argc, char** argv) {
    const CommandDef& c = kPublishCommand;
    PublishArgs args;
    ParsedCommandLine parsed;
    if (int status = ParseArgs(argc, argv, args, parsed); status >= 0) return status;
    PublisherOptions options;
    std::string path;
    if (int status = BrokerFromCommandLine(c, args.broker, parsed, options.client, path);
        status >= 0) {
        return status;
    }
    if (!path.empty()) {
        return UsageError(c, "the robot's name goes in --name, not in the broker's URL");
    }
    if (args.name != nullptr) options.name = args.name;
    options.batchMs = args.batchMs;

    std::unique_ptr<ReadSource> source;
    if (args.port != nullptr) {
        PortOpening opening = OpenPort(args.port);
        if (opening.source == nullptr) {
            return CommandFailure(c, "cannot publish %s: %s", args.port,
                                  DescribeFailure(opening).c_str());
        }
        source = std::move(opening.source);
    } else if (args.replay != nullptr) {
        auto capture = std::make_unique<CaptureSource>(args.replay, args.speed);
        std::string error;
        if (!capture->Open(error)) return CommandFailure(c, "%s", error.c_str());
        source = std::move(capture);
    } else {
        source = std::make_unique<SimulatedSource>();
    }

    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);
    const std::string broker = BrokerHostPort(options.client.broker);
    RemotePublisher publisher;
    std::string error;
    if (!publisher.Start(std::move(options), error)) return CommandFailure(c, "%s", error.c_str());
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    const std::atomic<bool>& stop = StopRequested();
    // A capture played to a broker not yet reached would be lost: it waits for the
    // connection (a name from the team number needs the first packet, so that one cannot).
    if (args.replay != nullptr && args.name != nullptr) {
        struct timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stop.load() && publisher.stats().connection.state != MqttState::kConnected) {
            if (progress) {
                std::fprintf(stderr, "\r%s: waiting for %s: %s ", c.program, broker.c_str(),
                             MqttStatusText(publisher.stats().connection).c_str());
            }
            AddNanoseconds(&next, kPollNs);
            if (!SleepUntil(next)) break;
        }
    }

    auto receiver = std::make_unique<PublishReceiver>(publisher);
    SourceEnd startError;
    if (!stop.load() && !source->Start(*receiver, startError)) {
        publisher.Stop();
        return CommandFailure(c, "cannot start the source: %s", startError.what.c_str());
    }
    // A port's device that went away (its end has an error) is waited for, unless --once.
    const bool reopen = args.port != nullptr && !args.once;
    bool deviceLost = false;
    std::string failure;
    bool warnedOfClash = false;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int64_t elapsedNs = 0; !stop.load(); elapsedNs += kPollNs) {
        if (args.duration > 0 && static_cast<double>(elapsedNs) >= args.duration * 1e9) break;
        const PublisherStats s = publisher.stats();
        if (!s.refusal.empty()) {
            failure = "the broker at " + broker + " refuses " + s.refusal;
            break;
        }
        if (s.clash == NameClash::kEarlier) {
            failure = "another publisher already sends as " + s.name + " on " + broker +
                      "; give this one another --name";
            break;
        }
        if (s.clash == NameClash::kLater && !warnedOfClash) {
            if (progress) std::fputc('\n', stderr);
            CommandWarning(c,
                           "another publisher now sends as %s on %s too; viewers see a name clash",
                           s.name.c_str(), broker.c_str());
            warnedOfClash = true;
        }
        if (receiver->ended()) {
            if (!reopen || receiver->end().error == 0) break;
            if (!deviceLost) {
                deviceLost = true;
                source->Stop();
                publisher.SetSourceState(kDeviceLostState);
                if (progress) std::fputc('\n', stderr);
                CommandWarning(c, "%s: %s; waiting for it to come back", args.port,
                               receiver->end().what.c_str());
            }
            // Once a second, as the dashboard tries a device that does not announce itself.
            if (elapsedNs % kNsPerSecond == 0) {
                PortOpening opening = OpenPort(args.port);
                auto again = std::make_unique<PublishReceiver>(publisher);
                SourceEnd ignored;
                if (opening.source != nullptr && opening.source->Start(*again, ignored)) {
                    source = std::move(opening.source);
                    receiver = std::move(again);
                    deviceLost = false;
                    publisher.SetSourceState("");
                }
            }
        }
        if (progress && elapsedNs % kNsPerSecond == 0) {
            std::fprintf(stderr, "\r%s: %lld s, %s, reads %llu, sent %llu, dropped %llu: %s ",
                         c.program, static_cast<long long>(elapsedNs / kNsPerSecond),
                         s.name.empty() ? "(name: first team number)" : s.name.c_str(),
                         static_cast<unsigned long long>(s.reads),
                         static_cast<unsigned long long>(s.sent),
                         static_cast<unsigned long long>(s.dropped),
                         deviceLost ? kDeviceLostState : MqttStatusText(s.connection).c_str());
        }
        AddNanoseconds(&next, kPollNs);
        if (!SleepUntil(next)) break;
    }
    source->Stop();
    const PublisherStats last = publisher.stats();
    publisher.Stop();
    if (progress) std::fputc('\n', stderr);
    if (!failure.empty()) return CommandFailure(c, "%s", failure.c_str());
    if (receiver->ended() && !deviceLost && receiver->end().error != 0) {
        return CommandFailure(c, "%s", receiver->end().what.c_str());
    }
    if (receiver->ended() && !deviceLost && !receiver->end().what.empty()) {
        CommandWarning(c, "%s", receiver->end().what.c_str());
    }
    if (last.connection.connects == 0) {
        return CommandFailure(c, "never reached the broker at %s: %s", broker.c_str(),
                              MqttStatusText(last.connection).c_str());
    }
    if (last.dropped != 0) {
        CommandWarning(c, "%llu of %llu reads could not be sent",
                       static_cast<unsigned long long>(last.dropped),
                       static_cast<unsigned long long>(last.reads));
    }
    return kExitOk;
}
