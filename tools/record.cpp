// orvane-tool record: the dashboard's recorder without the window. The port is opened by the
// session's source switch and read into its receive path, as in the dashboard, so the capture
// holds the reads the dashboard would have got; the session's link counts frames for the
// progress line and the summary.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "comm/capture_recorder.h"
#include "platform/broker_options.h"
#include "platform/command_line.h"
#include "session/stream_core.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "the port to record: COMn as the dashboard names it,\n"
     "or a device path"},
    {"remote", 0, "URL",
     "record a robot from an MQTT broker instead:\n"
     "mqtt[s]://[USER@]HOST[:PORT]/NAME"},
    {"password-file", 0, "FILE", kPasswordFileHelp},
    {"ca", 0, "FILE", kCaHelp},
    {"cert", 0, "FILE", kCertHelp},
    {"key", 0, "FILE", kKeyHelp},
    {"out", 0, "FILE",
     "the capture to write ('-' is standard output, never\n"
     "a terminal)"},
    {"duration", 0, "S", "stop after S seconds"},
    {"count", 0, "N", "stop once N frames have arrived"},
};

}  // namespace

const CommandDef kRecordCommand{
    "orvane-tool record", "",
    "Records what a serial port receives into a capture file, one record per read\n"
    "exactly as the reader got it, as File > Record Stream... does in the dashboard.\n"
    "On a terminal it shows its progress once a second and a summary at the end:\n"
    "frames, bytes, damaged frames and the file.",
    kOptions,
    "Stops at SIGINT or SIGTERM, after --duration or --count, or when the port goes\n"
    "away; everything read until then is in the file."};

namespace {

struct RecordArgs {
    const char* port = nullptr;
    const char* out = nullptr;
    double duration = 0;  // 0: no end
    long long count = 0;  // 0: no end
};

// Returns -1 when the arguments are complete and the recording may go on; anything from 0 up is an
// exit status the caller returns at once.
int ParseArgs(int argc, char** argv, RecordArgs& args) {
    const CommandDef& c = kRecordCommand;
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    int status = -1;
    for (const ParsedCommandLine::Given& given : parsed.options) {
        const std::string o = given.option->name;
        if (o == "port") {
            args.port = given.value;
        } else if (o == "out") {
            args.out = given.value;
        } else if (o == "duration") {
            // The lower limit keeps a given value apart from 0, which stands for no end.
            if (!NumberValue(c, "duration", given.value, 0.001, 1e9, args.duration, status))
                return status;
        } else if (o == "count") {
            if (!IntegerValue(c, "count", given.value, 1, 1000000000000LL, args.count, status))
                return status;
        }
    }
    if (!parsed.operands.empty()) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[0]);
    }
    // Only the port is tested here, since RunRecordRemote has already taken any command line with
    // --remote.
    if (args.port == nullptr) return UsageError(c, "--port or --remote is needed");
    if (args.out == nullptr) return UsageError(c, "--out is needed");
    // Output redirected to a file or a pipe is let through; only a terminal is refused.
    if (std::strcmp(args.out, "-") == 0 && ::isatty(STDOUT_FILENO)) {
        return UsageError(c, "will not write a capture to a terminal; use --out FILE");
    }
    return -1;
}

void DiscardTrace(const char*, std::size_t) {}

}  // namespace

int RunRecord(int argc, char** argv) {
    if (int status = RunRecordRemote(argc, argv); status >= 0) return status;
    RecordArgs args;
    if (int status = ParseArgs(argc, argv, args); status >= 0) return status;
    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);

    CaptureRecorder recorder;
    int error = 0;
    StreamCore core;
    SourceSwitch& sources = core.sources();
    // A tool ends with its port: a device that goes away is not waited for.
    sources.SetReconnect(false);
    bool ended = false;
    sources.Subscribe([&ended](const SourceEvent& e) {
        if (e.kind == SourceEvent::Kind::kLost) ended = true;
    });
    sources.SetPortPath(1, args.port);
    // The file is made once the port is open and before its reader starts: it holds every
    // read from the first on.
    core.receive().AddTap(&recorder);
    bool written = true;
    PortFailure failure;
    if (!sources.OpenPort(1, &failure, [&] { return written = recorder.Start(args.out, error); })) {
        core.receive().RemoveTap(&recorder);
        if (!written) {
            return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                                  std::strerror(error));
        }
        return CommandFailure(kRecordCommand, "cannot record %s: %s", args.port,
                              failure.problem.c_str());
    }
    const DashLink& link = core.link();
    const auto frames = [&link] { return int64_t{link.Stat(kStatRxAttn)}; };
    const auto damaged = [&link] { return int64_t{link.Stat(kStatBadCk)} + link.StreamRunts(); };
    const bool progress = ::isatty(STDERR_FILENO);
    const int64_t startNs = sources.MonotonicNow();
    int64_t elapsedNs = 0;
    // Once a second for the progress line and --duration; a wake on every read for --count.
    int64_t nextLookNs = startNs;
    const int64_t endNs =
        args.duration > 0 ? startNs + static_cast<int64_t>(args.duration * 1e9) : -1;
    core.SetWake([&] {
        if (args.count > 0) core.receive().AskForReadNotice();
    });
    core.SetClockPart([&] { return endNs >= 0 && endNs < nextLookNs ? endNs : nextLookNs; },
                      [&](int64_t now) {
                          elapsedNs = now - startNs;
                          if (progress && now >= nextLookNs) {
                              std::fprintf(stderr,
                                           "\r%s: %lld s, frames %lld, bytes %llu, damaged %lld ",
                                           kRecordCommand.program,
                                           static_cast<long long>(elapsedNs / kNsPerSecond),
                                           static_cast<long long>(frames()),
                                           static_cast<unsigned long long>(recorder.bytes()),
                                           static_cast<long long>(damaged()));
                          }
                          while (nextLookNs <= now) nextLookNs += kNsPerSecond;
                      });
    if (args.count > 0) core.receive().AskForReadNotice();
    SetStopWake(core.loop().wakeFd());
    core.Run([&] {
        return StopRequested().load() || ended || recorder.failure() != 0 ||
               (args.count > 0 && frames() >= args.count) ||
               (endNs >= 0 && sources.MonotonicNow() >= endNs);
    });
    SetStopWake(-1);
    elapsedNs = sources.MonotonicNow() - startNs;
    const std::string device = sources.device();
    sources.Shutdown();
    core.receive().RemoveTap(&recorder);
    error = recorder.Stop();
    if (progress) {
        // The last once-a-second line is up to a second old; the file holds what this says.
        std::fprintf(stderr, "\r%s: %.1f s, frames %lld, bytes %llu, damaged %lld, in %s\n",
                     kRecordCommand.program, static_cast<double>(elapsedNs) / 1e9,
                     static_cast<long long>(frames()),
                     static_cast<unsigned long long>(recorder.bytes()),
                     static_cast<long long>(damaged()), args.out);
    }
    if (error != 0) {
        return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                              std::strerror(error));
    }
    if (ended) {
        return CommandFailure(kRecordCommand,
                              "%s (%s) stopped delivering (unplugged?); the capture holds "
                              "everything read until then",
                              args.port, device.c_str());
    }
    return kExitOk;
}
