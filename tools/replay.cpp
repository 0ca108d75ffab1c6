// orvane-tool replay: writes a capture's reads back out with their recorded timing, so the
// dashboard and everything behind it take the same path as live data.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/capture_file.h"
#include "platform/command_line.h"
#include "tools/simulate_output.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// How long the end of a replay into a pty waits for the reader to take the last bytes.
constexpr int kDrainWaitMs = 2000;
constexpr int64_t kNsPerSecond = 1000000000;
// The shortest pass of a loop: one pass of the dashboard's reader.
constexpr int64_t kShortestPassNs = 25000000;

const OptionDef kOptions[] = {
    {"speed", 0, "X", "play X times as fast as recorded, 0.01..1000 (default 1)"},
    {"fast", 0, nullptr, "no pacing: as fast as the output takes the bytes"},
    {"loop", 0, nullptr,
     "start again after the last record, until stopped (not\n"
     "for a pipe on standard input)"},
    {"max-gap", 0, "S",
     "wait at most S seconds between two records (a capture\n"
     "with a long pause in it)"},
    {"pty", 0, nullptr,
     "create a pseudo-terminal and print its path as the\n"
     "first line"},
    {"as", 0, "COMn",
     "with --pty: point the port link COMn at it\n"
     "($XDG_CONFIG_HOME/orvane/ports/COMn); refused while\n"
     "the device it points at is open in another program"},
    {"force", 0, nullptr, "with --as: take the port link over all the same"},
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
    "shows the recording again at its pace. It reads the capture as it goes, so\n"
    "the first bytes go out at once and a capture of any size takes little memory.",
    kOptions,
    "A wait of more than 5 s for the next record is announced on standard error when\n"
    "that is a terminal. Stops at SIGINT or SIGTERM and removes the port link it made."};

namespace {

struct ReplayArgs {
    const char* file = nullptr;
    double speed = 1;
    bool fast = false;
    bool loop = false;
    double maxGap = 0;  // seconds; 0: no cap
    bool pty = false;
    const char* as = nullptr;
    bool force = false;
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
        } else if (o == "max-gap") {
            if (!NumberValue(c, "max-gap", given.value, 0.001, 1e9, args.maxGap, status))
                return status;
        } else if (o == "pty") {
            args.pty = true;
        } else if (o == "as") {
            args.as = given.value;
        } else if (o == "force") {
            args.force = true;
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
    if (args.maxGap > 0 && args.fast) return UsageError(c, "choose one of --max-gap and --fast");
    struct stat in;
    if (args.loop && std::strcmp(args.file, "-") == 0 &&
        (::fstat(STDIN_FILENO, &in) != 0 || !S_ISREG(in.st_mode))) {
        return UsageError(c,
                          "--loop reads the capture again, which a pipe cannot give; "
                          "name the file");
    }
    const int outputs = (args.out != nullptr) + (args.port != nullptr) + args.pty;
    if (outputs > 1) return UsageError(c, "choose one of --pty, --port and --out");
    if (args.as != nullptr && !args.pty) return UsageError(c, "--as needs --pty");
    if (args.force && args.as == nullptr) return UsageError(c, "--force needs --as");
    const bool toStdout = outputs == 0 || (args.out != nullptr && std::strcmp(args.out, "-") == 0);
    if (toStdout && ::isatty(STDOUT_FILENO)) {
        return UsageError(c,
                          "will not write the stream to a terminal; use --pty, --port DEVICE "
                          "or --out FILE");
    }
    return -1;
}

// Waits up to this long pass without a word; a longer one is announced on a terminal.
constexpr int64_t kAnnouncedWaitNs = 5 * kNsPerSecond;
// The latest a record is scheduled, after the start: far beyond any real capture (about 146
// years), and far enough from the end of the range that no sum of offsets wraps.
constexpr int64_t kLatestNs = INT64_MAX / 2;

// How long after the record before a record goes out: its recorded gap, scaled by --speed
// and capped by --max-gap.
int64_t WaitBefore(int64_t gapNs, const ReplayArgs& args) {
    if (args.fast || gapNs <= 0) return 0;
    double wait = static_cast<double>(gapNs) / args.speed;
    if (args.maxGap > 0) wait = std::min(wait, args.maxGap * 1e9);
    return static_cast<int64_t>(std::min(wait, static_cast<double>(kLatestNs)));
}

// Reads the capture record by record and writes each at its time, so a capture of any size
// needs the memory of one record. `record` holds the first record on entry. Returns 0, or
// the errno of a failed write; a failed read sets `readStatus` to the exit status.
int Play(int fd, const ReplayArgs& args, CaptureReader& reader, CaptureRecord& record,
         int& readStatus) {
    const std::atomic<bool>& stop = StopRequested();
    const bool announce = ::isatty(STDERR_FILENO) != 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t dueNs = 0;  // when the next record goes out, after the start
    bool warned = false;
    for (;;) {
        // One pass over the capture, `record` being its first record.
        const int64_t passStartNs = dueNs;
        const int64_t firstNs = record.unixTimeNs;
        int64_t lastNs = firstNs;
        uint64_t records = 0;
        for (;;) {
            if (stop.load()) return 0;
            if (!args.fast) {
                struct timespec due = start;
                AddNanoseconds(&due, dueNs);
                if (!SleepUntil(due)) return 0;
            }
            if (record.count != 0 && !WriteAll(fd, record.bytes, record.count, stop)) {
                return stop.load() ? 0 : (errno != 0 ? errno : EIO);
            }
            ++records;
            lastNs = record.unixTimeNs;
            const CaptureReader::Next next = reader.Read(record);
            if (next == CaptureReader::kError) {
                readStatus = CommandFailure(kReplayCommand, "cannot read %s: %s", args.file,
                                            reader.message().c_str());
                return 0;
            }
            if (next != CaptureReader::kRecord) {
                if (next == CaptureReader::kTruncated && !warned) {
                    CommandWarning(kReplayCommand,
                                   "%s ends inside record %llu; replaying the records before it",
                                   args.file, static_cast<unsigned long long>(records + 1));
                    warned = true;
                }
                break;
            }
            const int64_t waitNs = WaitBefore(record.unixTimeNs - lastNs, args);
            if (announce && waitNs >= kAnnouncedWaitNs) {
                std::fprintf(stderr,
                             "%s: waiting %.1f s for the next record (a gap in the capture); "
                             "--max-gap caps it\n",
                             kReplayCommand.program, static_cast<double>(waitNs) / 1e9);
            }
            dueNs = std::min(dueNs + waitNs, kLatestNs);
        }
        if (!args.loop || stop.load()) return 0;
        if (!reader.Rewind() || reader.Read(record) != CaptureReader::kRecord) {
            readStatus = CommandFailure(kReplayCommand, "cannot read %s again: %s", args.file,
                                        reader.message().c_str());
            return 0;
        }
        // The next pass starts one mean gap after the last record, and no sooner than a
        // reader's pass after the pass before began: a capture whose records share one time
        // stamp would otherwise loop without ever waiting.
        const int64_t meanGapNs =
            records > 1 ? (lastNs - firstNs) / static_cast<int64_t>(records - 1) : 0;
        dueNs =
            std::min(std::max(dueNs + WaitBefore(meanGapNs, args), passStartNs + kShortestPassNs),
                     kLatestNs);
    }
}

}  // namespace

int RunReplay(int argc, char** argv) {
    ReplayArgs args;
    if (int status = ParseArgs(argc, argv, args); status >= 0) return status;
    // The first record is read before any output is opened, so a capture that cannot be
    // read publishes no port link.
    CaptureReader reader;
    if (!reader.Open(args.file)) {
        return CommandFailure(kReplayCommand, "cannot read %s: %s", args.file,
                              reader.message().c_str());
    }
    CaptureRecord record;
    switch (reader.Read(record)) {
        case CaptureReader::kRecord:
            break;
        case CaptureReader::kError:
            return CommandFailure(kReplayCommand, "cannot read %s: %s", args.file,
                                  reader.message().c_str());
        case CaptureReader::kTruncated:
            CommandWarning(kReplayCommand, "%s ends inside its first record", args.file);
            return kExitOk;
        case CaptureReader::kEnd:
            CommandWarning(kReplayCommand, "%s holds no records", args.file);
            return kExitOk;
    }
    InstallStopHandlers();

    StreamOutput output(kReplayCommand.program);
    const int fd = output.Open({args.pty, args.as, args.force, args.port, args.out});
    if (fd < 0) return kExitFailure;

    int readStatus = -1;
    int error = Play(fd, args, reader, record, readStatus);
    if (args.pty && error == 0 && !StopRequested().load()) output.pty().WaitDrained(kDrainWaitMs);
    error = output.Close(error);
    if (error != 0)
        return CommandFailure(kReplayCommand, "cannot write %s: %s", output.name(),
                              std::strerror(error));
    return readStatus >= 0 ? readStatus : kExitOk;
}
