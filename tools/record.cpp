// orvane-tool record: the dashboard's recorder without the window. The port is read by the
// same serial source the dashboard uses, so the capture holds the reads the dashboard would
// have got; a link counts frames for the progress line and the summary.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "comm/capture_recorder.h"
#include "comm/port_open.h"
#include "link/dash_link.h"
#include "platform/broker_options.h"
#include "platform/command_line.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int64_t kPollNs = 50'000'000;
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
    if (args.port == nullptr) return UsageError(c, "--port or --remote is needed");
    if (args.out == nullptr) return UsageError(c, "--out is needed");
    if (std::strcmp(args.out, "-") == 0 && ::isatty(STDOUT_FILENO)) {
        return UsageError(c, "will not write a capture to a terminal; use --out FILE");
    }
    return -1;
}

void DiscardTrace(const char*, std::size_t) {}

// The receive path of the tool: every read into the recorder, then through the link for the
// counts. Runs on the source's thread; the counters are the link's atomics.
class RecordPath : public ReadReceiver {
  public:
    explicit RecordPath(CaptureRecorder& recorder) : m_recorder(recorder), m_link(m_sink) {
        m_link.ResetStats();
    }
    void OnRead(const SourceRead& read) override {
        m_recorder.OnRead(read);
        m_link.NoteRead(read.count);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    void OnLineErrors(uint32_t flags) override { m_link.RxProcessError(flags); }
    void OnSourceEnded(const SourceEnd&) override { m_ended.store(true); }

    int64_t frames() const { return m_link.Stat(kStatRxAttn); }
    int64_t damaged() const { return int64_t{m_link.Stat(kStatBadCk)} + m_link.StreamRunts(); }
    bool ended() const { return m_ended.load(); }

  private:
    CaptureRecorder& m_recorder;
    NullSink m_sink;
    DashLink m_link;
    std::atomic<bool> m_ended{false};
};

}  // namespace

int RunRecord(int argc, char** argv) {
    if (int status = RunRecordRemote(argc, argv); status >= 0) return status;
    RecordArgs args;
    if (int status = ParseArgs(argc, argv, args); status >= 0) return status;
    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);

    PortOpening opening = OpenPort(args.port);
    if (opening.source == nullptr) {
        return CommandFailure(kRecordCommand, "cannot record %s: %s", args.port,
                              DescribeFailure(opening).c_str());
    }
    CaptureRecorder recorder;
    int error = 0;
    if (!recorder.Start(args.out, error)) {
        return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                              std::strerror(error));
    }

    RecordPath path(recorder);
    SourceEnd startError;
    if (!opening.source->Start(path, startError)) {
        recorder.Stop();
        return CommandFailure(kRecordCommand, "cannot read %s: %s", args.port,
                              std::strerror(startError.error));
    }
    const bool progress = ::isatty(STDERR_FILENO);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    int64_t elapsedNs = 0;
    for (;; elapsedNs += kPollNs) {
        if (args.duration > 0 && static_cast<double>(elapsedNs) >= args.duration * 1e9) break;
        if (args.count > 0 && path.frames() >= args.count) break;
        if (recorder.failure() != 0 || path.ended()) break;
        if (progress && elapsedNs % kNsPerSecond == 0) {
            std::fprintf(stderr, "\r%s: %lld s, frames %lld, bytes %llu, damaged %lld ",
                         kRecordCommand.program, static_cast<long long>(elapsedNs / kNsPerSecond),
                         static_cast<long long>(path.frames()),
                         static_cast<unsigned long long>(recorder.bytes()),
                         static_cast<long long>(path.damaged()));
        }
        AddNanoseconds(&next, kPollNs);
        if (!SleepUntil(next)) break;
    }
    opening.source->Stop();
    error = recorder.Stop();
    if (progress) {
        // The last once-a-second line is up to a second old; the file holds what this says.
        std::fprintf(stderr, "\r%s: %.1f s, frames %lld, bytes %llu, damaged %lld, in %s\n",
                     kRecordCommand.program, static_cast<double>(elapsedNs) / 1e9,
                     static_cast<long long>(path.frames()),
                     static_cast<unsigned long long>(recorder.bytes()),
                     static_cast<long long>(path.damaged()), args.out);
    }
    if (error != 0) {
        return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                              std::strerror(error));
    }
    if (path.ended()) {
        return CommandFailure(kRecordCommand,
                              "%s (%s) stopped delivering (unplugged?); the capture holds "
                              "everything read until then",
                              args.port, opening.device.c_str());
    }
    return kExitOk;
}
