// orvane-tool simulate: writes an operator-interface frame stream, paced at the line rate.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// 26 bytes of 10 bits each (start, 8 data, stop) at 19200 baud.
constexpr double kLineRateHz = 19200.0 / 10.0 / (2 + kPacketSize);

// ParseArgs matches these names as text. An entry added here needs a branch there too, since a
// name that matches no branch is passed over without a message. A null value name marks a plain
// switch.
const OptionDef kOptions[] = {
    {"out", 0, "FILE",
     "write to FILE ('-' is standard output, never a\n"
     "terminal)"},
    {"port", 0, "DEVICE", "write to a serial device, set to raw 19200 8N1"},
    {"pty", 0, nullptr,
     "create a pseudo-terminal and print its path as the\n"
     "first line"},
    {"as", 0, "COMn",
     "with --pty: point the port link COMn at it\n"
     "($XDG_CONFIG_HOME/orvane/ports/COMn); refused while\n"
     "the device it points at is open in another program"},
    {"force", 0, nullptr, "with --as: take the port link over all the same"},
    {"rate", 0, "HZ", "frames per second instead of the line rate"},
    {"fast", 0, nullptr, "no pacing: as fast as the output takes them"},
    {"count", 0, "N", "stop after N frames"},
    {"team", 0, "N", "team number, 0..4095 (default 1234)"},
    {"channel", 0, "N", "radio channel, 0..63 (default 7)"},
    {"drop", 0, "P",
     "fault, a probability 0..1 per frame: leave the frame\n"
     "out"},
    {"corrupt", 0, "P", "fault: change one payload byte"},
    {"noise", 0, "P", "fault: put 1..8 junk bytes (never 0xFF) before the frame"},
    {"repeat", 0, "P", "fault: send the frame twice"},
    {"seed", 0, "S", "seed of the fault generator (default 1)"},
    {"battery-from", 0, "V",
     "a sagging battery instead of the demo's: its voltage\n"
     "at the start, 0.4..16.0 (with --battery-to)"},
    {"battery-to", 0, "V", "... where it ends, and then stays"},
    {"over", 0, "S",
     "... seconds of stream the sag takes (default 60),\n"
     "counted in frames at --rate"},
    {"verbose", 0, nullptr, "print a summary on standard error at the end"},
};

}  // namespace

// The 73.8 in the text is 19200 baud / 10 bits / 26 bytes = 73.846, the same sum as kLineRateHz,
// so the two have to change together.
const CommandDef kSimulateCommand{
    "orvane-tool simulate", "",
    "Writes operator-interface dashboard frames (FF FF + 24-byte packet) with a demo\n"
    "pattern, paced at the 19200-baud line rate (about 73.8 frames/s), to one output:\n"
    "--out, --port or --pty (standard output when none is given).",
    kOptions, "Stops at SIGINT or SIGTERM and removes the port link it made."};

namespace {

// A null out, port or as means the option was not given; ParseArgs relies on that when it counts
// outputs and checks which options belong together.
struct Args {
    StreamOptions stream;
    const char* out = nullptr;
    const char* port = nullptr;
    bool pty = false;
    const char* as = nullptr;
    bool force = false;
    double rate = kLineRateHz;
    bool fast = false;
    uint64_t count = 0;  // 0: no end
    bool verbose = false;
};

// -1: parsed; otherwise the exit status (0 after --help).
int ParseArgs(int argc, char** argv, Args* args) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kSimulateCommand, argc, argv, parsed); status >= 0) {
        return status;
    }
    const CommandDef& c = kSimulateCommand;
    int status = -1;
    // Shared by the integer options. It is copied into Args before ok is looked at, which does no
    // harm because a failed value returns at the end of the same pass.
    long long n = 0;
    for (const ParsedCommandLine::Given& given : parsed.options) {
        const char* name = given.option->name;
        const char* v = given.value;
        // A std::string, so that == below compares the text and not two pointers.
        const std::string o = name;
        bool ok = true;
        if (o == "out") {
            args->out = v;
        } else if (o == "port") {
            args->port = v;
        } else if (o == "pty") {
            args->pty = true;
        } else if (o == "as") {
            args->as = v;
        } else if (o == "force") {
            args->force = true;
        } else if (o == "rate") {
            // The lower bound keeps the period in Stream finite: 0.001 gives 1e12 ns per frame,
            // and the upper bound 1e6 gives 1000 ns.
            ok = NumberValue(c, name, v, 0.001, 1e6, args->rate, status);
        } else if (o == "fast") {
            args->fast = true;
        } else if (o == "count") {
            // Starts at 1 because a count of 0 in Args stands for a run without end.
            ok = IntegerValue(c, name, v, 1, 1000000000000000LL, n, status);
            args->count = static_cast<uint64_t>(n);
        } else if (o == "team") {
            ok = IntegerValue(c, name, v, 0, 4095, n, status);
            args->stream.team = static_cast<int>(n);
        } else if (o == "channel") {
            ok = IntegerValue(c, name, v, 0, 63, n, status);
            args->stream.channel = static_cast<int>(n);
        } else if (o == "drop") {
            ok = NumberValue(c, name, v, 0, 1, args->stream.drop, status);
        } else if (o == "corrupt") {
            ok = NumberValue(c, name, v, 0, 1, args->stream.corrupt, status);
        } else if (o == "noise") {
            ok = NumberValue(c, name, v, 0, 1, args->stream.noise, status);
        } else if (o == "repeat") {
            ok = NumberValue(c, name, v, 0, 1, args->stream.repeat, status);
        } else if (o == "seed") {
            ok = IntegerValue(c, name, v, 0, LLONG_MAX, n, status);
            args->stream.seed = static_cast<uint64_t>(n);
        } else if (o == "battery-from") {
            ok = NumberValue(c, name, v, 0.4, 16.0, args->stream.batteryFrom, status);
            // Either battery option alone raises this flag; the check after the loop then insists
            // on both.
            args->stream.batterySag = true;
        } else if (o == "battery-to") {
            ok = NumberValue(c, name, v, 0.4, 16.0, args->stream.batteryTo, status);
            args->stream.batterySag = true;
        } else if (o == "over") {
            ok = NumberValue(c, name, v, 0.001, 1e6, args->stream.batteryOverSeconds, status);
        } else if (o == "verbose") {
            args->verbose = true;
        }
        if (!ok) return status;
    }
    if (!parsed.operands.empty()) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[0]);
    }
    // The flag is true when at least one of the two was given, the right side only when both were,
    // so they differ exactly when one is missing its partner.
    if (args->stream.batterySag != (parsed.Has("battery-from") && parsed.Has("battery-to"))) {
        return UsageError(c, "--battery-from and --battery-to go together");
    }
    if (parsed.Has("over") && !args->stream.batterySag) {
        return UsageError(c, "--over needs --battery-from and --battery-to");
    }
    // Copied even with --fast, because the battery sag is timed by frame number: with --rate 10
    // and --over 60 it ends at frame 600, however quickly the frames go out.
    args->stream.frameRate = args->rate;
    // Each term adds 0 or 1, so the sum is the number of outputs named; 0 falls back to standard
    // output.
    const int outputs = (args->out != nullptr) + (args->port != nullptr) + args->pty;
    if (outputs > 1) return UsageError(c, "choose one of --out, --port and --pty");
    if (args->as != nullptr && !args->pty) return UsageError(c, "--as needs --pty");
    if (args->force && args->as == nullptr) return UsageError(c, "--force needs --as");
    const bool toStdout =
        outputs == 0 || (args->out != nullptr && std::strcmp(args->out, "-") == 0);
    if (toStdout && ::isatty(STDOUT_FILENO)) {
        return UsageError(c,
                          "will not write frames to a terminal; use --out FILE, --port DEVICE "
                          "or --pty");
    }
    return -1;
}

// Writes frames until the count is reached or a stop signal comes. Returns 0, or the errno
// of a failed write.
int Stream(int fd, const Args& args, FrameStream& stream) {
    const std::atomic<bool>& stop = StopRequested();
    std::vector<uint8_t> bytes;
    // Room for the largest batch: 64 frames, each with 8 noise bytes and sent twice, take 64 * (8
    // + 2 * 26) = 3840 bytes. clear() keeps the capacity between rounds.
    bytes.reserve(4096);
    // Unpaced, frames go out in batches; paced, one frame per tick of the schedule.
    const uint64_t batch = args.fast ? 64 : 1;
    // Truncated to whole nanoseconds: the line rate gives 13541666 ns.
    const int64_t periodNs = static_cast<int64_t>(1e9 / args.rate);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop.load()) {
        bytes.clear();
        for (uint64_t i = 0; i < batch; ++i) {
            // Tested inside the batch so that --fast does not overshoot: --count 100 makes 64
            // frames, then 36. Dropped frames count towards the limit, the second copy of a
            // repeated one does not.
            if (args.count != 0 && stream.tally().frames >= args.count) break;
            stream.Next(bytes);
        }
        // A dropped frame leaves the buffer empty. Nothing is written, but its period still
        // passes, so a paced reader sees a gap.
        if (!bytes.empty() && !WriteAll(fd, bytes.data(), bytes.size(), stop)) {
            // WriteAll returns false both for a stop and for a lost output, and only the flag
            // tells them apart. EIO stands in when errno is 0, as a plain 0 would report success.
            return stop.load() ? 0 : (errno != 0 ? errno : EIO);
        }
        // The last frame ends the run: no period to wait out after it.
        if (args.count != 0 && stream.tally().frames >= args.count) return 0;
        if (args.fast) continue;
        // Steps from the previous deadline and not from the current time, so the time spent
        // writing does not add up to a slower rate.
        AddNanoseconds(&next, periodNs);
        // The test below compares whole seconds, so the schedule restarts once the lag is
        // somewhere between one and two seconds: 12.0 against 10.9 restarts, 11.9 against 10.0
        // does not.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Far behind (the output blocked for a while): start the schedule afresh, no burst.
        if (now.tv_sec > next.tv_sec + 1) next = now;
        if (!SleepUntil(next)) return 0;
    }
    return 0;
}

// The counts are taken as frames are generated. They tie up as written = frames - dropped +
// repeated, e.g. 100 - 5 + 3 = 98, and rxok + badck + wrg-pkt# = rxattn.
void PrintSummary(const StreamTally& t) {
    std::fprintf(stderr,
                 "orvane-tool simulate: frames %" PRIu64 ", written %" PRIu64 " (%" PRIu64
                 " bytes), dropped %" PRIu64 ", corrupted %" PRIu64 ", noise %" PRIu64
                 " bursts (%" PRIu64 " bytes), repeated %" PRIu64
                 "\n"
                 "orvane-tool simulate: a fresh receiver counts rxattn %" PRIu64 ", rxok %" PRIu64
                 ", badck %" PRIu64 ", runt %" PRIu64 ", wrg-pkt# %" PRIu64 "\n",
                 t.frames, t.written, t.bytes, t.dropped, t.corrupted, t.noiseBursts, t.noiseBytes,
                 t.repeated, t.expectRxAttn, t.expectRxOk, t.expectBadCk, t.expectRunt,
                 t.expectWrongSeq);
}

}  // namespace

int RunSimulate(int argc, char** argv) {
    Args args;
    if (int status = ParseArgs(argc, argv, &args); status >= 0) return status;
    // Comes before Open, so that a stop signal arriving once the port link exists ends the loop
    // and lets the destructor of output remove the link.
    InstallStopHandlers();

    StreamOutput output(kSimulateCommand.program);
    // Filled by position in the order of OutputTarget's fields. port and out have the same type,
    // so swapping them would still compile.
    const int fd = output.Open({args.pty, args.as, args.force, args.port, args.out});
    if (fd < 0) return kExitFailure;

    FrameStream stream(args.stream);
    // Close passes a write error through and adds its own only when streaming returned 0, so the
    // first failure is the one reported.
    const int error = output.Close(Stream(fd, args, stream));
    // Printed before the error check, so a failed run gets its summary too.
    if (args.verbose) PrintSummary(stream.tally());
    if (error != 0)
        return CommandFailure(kSimulateCommand, "cannot write %s: %s", output.name(),
                              std::strerror(error));
    return 0;
}
