// orvane-tool replay: writes a capture's reads back out with their recorded timing, so the
// dashboard and everything behind it take the same path as live data.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture_file.h"
#include "platform/command_line.h"
#include "tools/simulate_output.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// How long the end of a replay into a pty waits for the reader to take the last bytes.
constexpr int kDrainWaitMs = 2000;
// The pause between loops of a capture with a single record.
constexpr int64_t kSingleRecordLoopNs = 25000000;

const OptionDef kOptions[] = {
    {"speed", 0, "X", "play X times as fast as recorded, 0.01..1000 (default 1)"},
    {"fast", 0, nullptr, "no pacing: as fast as the output takes the bytes"},
    {"loop", 0, nullptr, "start again after the last record, until stopped"},
    {"pty", 0, nullptr,
     "create a pseudo-terminal and print its path as the\n"
     "first line"},
    {"as", 0, "COMn",
     "with --pty: point the port link COMn at it\n"
     "($XDG_CONFIG_HOME/orvane/ports/COMn)"},
    {"port", 0, "DEVICE", "write to a serial device, set to raw 19200 8N1"},
    {"out", 0, "FILE",
     "write the bytes to FILE ('-' is standard output,\n"
     "never a terminal)"},
};

}  // namespace

const CommandDef kReplayCommand{
    "orvane-tool replay", "FILE",
    "Writes the bytes of a capture (FILE, or standard input for '-') read by read,\n"
    "each at its recorded time after the first, to one output: --pty, --port or --out\n"
    "(standard output when none is given). With --pty --as COM1 the dashboard on COM1\n"
    "shows the recording again at its pace.",
    kOptions, "Stops at SIGINT or SIGTERM and removes the port link it made."};

namespace {

struct ReplayArgs {
    const char* file = nullptr;
    double speed = 1;
    bool fast = false;
    bool loop = false;
    bool pty = false;
    const char* as = nullptr;
    const char* port = nullptr;
    const char* out = nullptr;
};

int ParseArgs(int argc, char** argv, ReplayArgs& args) {
    const CommandDef& c = kReplayCommand;
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    int status = -1;
    bool speedGiven = false;
    for (const ParsedCommandLine::Given& given : parsed.options) {
        const std::string o = given.option->name;
        if (o == "speed") {
            if (!NumberValue(c, "speed", given.value, 0.01, 1000, args.speed, status))
                return status;
            speedGiven = true;
        } else if (o == "fast") {
            args.fast = true;
        } else if (o == "loop") {
            args.loop = true;
        } else if (o == "pty") {
            args.pty = true;
        } else if (o == "as") {
            args.as = given.value;
        } else if (o == "port") {
            args.port = given.value;
        } else if (o == "out") {
            args.out = given.value;
        }
    }
    if (parsed.operands.empty()) return UsageError(c, "no capture file given");
    if (parsed.operands.size() > 1) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[1]);
    }
    args.file = parsed.operands[0];
    if (speedGiven && args.fast) return UsageError(c, "choose one of --speed and --fast");
    const int outputs = (args.out != nullptr) + (args.port != nullptr) + args.pty;
    if (outputs > 1) return UsageError(c, "choose one of --pty, --port and --out");
    if (args.as != nullptr && !args.pty) return UsageError(c, "--as needs --pty");
    const bool toStdout = outputs == 0 || (args.out != nullptr && std::strcmp(args.out, "-") == 0);
    if (toStdout && ::isatty(STDOUT_FILENO)) {
        return UsageError(c,
                          "will not write the stream to a terminal; use --pty, --port DEVICE "
                          "or --out FILE");
    }
    return -1;
}

struct Capture {
    struct Record {
        int64_t timeNs;
        std::size_t offset;
        uint32_t count;
    };
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
};

// -1 when loaded (a capture cut short inside a record keeps its whole records, with a
// warning); otherwise the exit status.
int Load(const char* file, Capture& capture) {
    CaptureReader reader;
    if (!reader.Open(file)) {
        return CommandFailure(kReplayCommand, "cannot read %s: %s", file, reader.message().c_str());
    }
    CaptureRecord record;
    for (;;) {
        const CaptureReader::Next next = reader.Read(record);
        if (next == CaptureReader::kEnd) return -1;
        if (next == CaptureReader::kTruncated) {
            CommandWarning(kReplayCommand,
                           "%s ends inside record %zu; replaying the records before it", file,
                           capture.records.size() + 1);
            return -1;
        }
        if (next == CaptureReader::kError) {
            return CommandFailure(kReplayCommand, "cannot read %s: %s", file,
                                  reader.message().c_str());
        }
        capture.records.push_back({record.unixTimeNs, capture.bytes.size(), record.count});
        capture.bytes.insert(capture.bytes.end(), record.bytes, record.bytes + record.count);
    }
}

// Writes the records, paced, until the end (or forever with --loop). Returns 0, or the
// errno of a failed write.
int Play(int fd, const ReplayArgs& args, const Capture& capture) {
    const std::atomic<bool>& stop = StopRequested();
    const int64_t first = capture.records.front().timeNs;
    const int64_t span = capture.records.back().timeNs - first;
    const std::size_t n = capture.records.size();
    // One loop lasts the capture plus one mean gap between its records.
    const int64_t loopNs = n > 1 ? span + span / static_cast<int64_t>(n - 1) : kSingleRecordLoopNs;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t loopStartNs = 0;
    do {
        for (const Capture::Record& record : capture.records) {
            if (stop.load()) return 0;
            if (!args.fast) {
                struct timespec due = start;
                const double offset = static_cast<double>(loopStartNs + record.timeNs - first);
                AddNanoseconds(&due, static_cast<int64_t>(offset / args.speed));
                if (!SleepUntil(due)) return 0;
            }
            if (record.count != 0 &&
                !WriteAll(fd, capture.bytes.data() + record.offset, record.count, stop)) {
                return stop.load() ? 0 : (errno != 0 ? errno : EIO);
            }
        }
        loopStartNs += loopNs;
    } while (args.loop && !stop.load());
    return 0;
}

}  // namespace

int RunReplay(int argc, char** argv) {
    ReplayArgs args;
    if (int status = ParseArgs(argc, argv, args); status >= 0) return status;
    Capture capture;
    if (int status = Load(args.file, capture); status >= 0) return status;
    if (capture.records.empty()) {
        CommandWarning(kReplayCommand, "%s holds no records", args.file);
        return kExitOk;
    }
    InstallStopHandlers();

    StreamOutput output(kReplayCommand.program);
    const int fd = output.Open({args.pty, args.as, args.port, args.out});
    if (fd < 0) return kExitFailure;

    int error = Play(fd, args, capture);
    if (args.pty && error == 0 && !StopRequested().load()) output.pty().WaitDrained(kDrainWaitMs);
    error = output.Close(error);
    if (error != 0)
        return CommandFailure(kReplayCommand, "cannot write %s: %s", output.name(),
                              std::strerror(error));
    return kExitOk;
}
