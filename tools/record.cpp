// orvane-tool record: the dashboard's recorder without the window. The port is read by the
// same reader thread and receive path the dashboard uses, so the capture holds the reads the
// dashboard would have got; the link counts frames for the progress line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/diag.h"
#include "comm/capture_recorder.h"
#include "comm/comm_port.h"
#include "link/dash_link.h"
#include "platform/command_line.h"
#include "platform/port_names.h"
#include "tools/broker_options.h"
#include "tools/json_sink.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

constexpr int64_t kPollNs = 50000000;
constexpr int64_t kNsPerSecond = 1000000000;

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
    "On a terminal it shows its progress once a second: frames, bytes and damaged\n"
    "frames.",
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

// The connection's few log lines are of no interest here.
class ToolCommHost : public CommHost {
  public:
    void Log(const char*) override {}
    Menu* GetMenu() override { return nullptr; }
};

// A box the connection would show (a port that is no serial line) becomes one line.
class StderrBoxes : public BoxPresenter {
  public:
    int ShowMessageBox(void*, const char* text, const char*, unsigned) override {
        std::string line;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p != '\n') {
                line += *p;
            } else if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        }
        CommandFailure(kRecordCommand, "%s", line.c_str());
        return IDOK;
    }
};

int64_t Frames(const DashLink& link) { return link.Stat(kStatRxAttn); }
int64_t Damaged(const DashLink& link) {
    return int64_t{link.Stat(kStatBadCk)} + link.Stat(kStatRunt);
}

}  // namespace

int RunRecord(int argc, char** argv) {
    if (int status = RunRecordRemote(argc, argv); status >= 0) return status;
    RecordArgs args;
    if (int status = ParseArgs(argc, argv, args); status >= 0) return status;
    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);
    StderrBoxes boxes;
    SetBoxPresenter(&boxes);

    // Opened here first so that a missing or busy port is told by its own name.
    SerialHandle port = OpenSerialPort(args.port);
    if (port == nullptr) {
        SetBoxPresenter(nullptr);
        return CommandFailure(kRecordCommand, "cannot open %s: %s", args.port,
                              std::strerror(SerialLastError()));
    }
    CaptureRecorder recorder;
    int error = 0;
    if (!recorder.Start(args.out, error)) {
        SetBoxPresenter(nullptr);
        return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                              std::strerror(error));
    }

    JsonEventSink sink(stdout, false);
    DashLink link(sink);
    link.ResetStats();
    ToolCommHost host;
    int status = kExitOk;
    bool portGone = false;
    {
        CommPort comm(link, host, nullptr);
        comm.SetPortOpener([&port](const char*) { return std::exchange(port, nullptr); });
        comm.SetReadTap(&recorder);
        const int n = ComPortNumber(args.port);
        if (comm.CommInit(n > 0 ? n : 1) == 0) status = kExitFailure;

        const bool progress = status == kExitOk && ::isatty(STDERR_FILENO);
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        struct timespec next = start;
        for (int64_t elapsedNs = 0; status == kExitOk; elapsedNs += kPollNs) {
            if (args.duration > 0 && static_cast<double>(elapsedNs) >= args.duration * 1e9) break;
            if (args.count > 0 && Frames(link) >= args.count) break;
            if (recorder.failure() != 0) break;
            const CommEventThread* reader = comm.record().EventThd.get();
            if (reader == nullptr || reader->Ended()) {
                portGone = true;
                break;
            }
            if (progress && elapsedNs % kNsPerSecond == 0) {
                std::fprintf(stderr, "\r%s: %lld s, frames %lld, bytes %llu, damaged %lld ",
                             kRecordCommand.program,
                             static_cast<long long>(elapsedNs / kNsPerSecond),
                             static_cast<long long>(Frames(link)),
                             static_cast<unsigned long long>(recorder.bytes()),
                             static_cast<long long>(Damaged(link)));
            }
            AddNanoseconds(&next, kPollNs);
            if (!SleepUntil(next)) break;
        }
        if (progress) std::fputc('\n', stderr);
        comm.CommShutdown();
        comm.SetReadTap(nullptr);
    }
    SetBoxPresenter(nullptr);
    error = recorder.Stop();
    if (error != 0) {
        return CommandFailure(kRecordCommand, "cannot write %s: %s", args.out,
                              std::strerror(error));
    }
    if (portGone) {
        return CommandFailure(kRecordCommand,
                              "%s stopped delivering (unplugged?); the capture holds "
                              "everything read until then",
                              args.port);
    }
    return status;
}
