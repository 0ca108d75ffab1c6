// orvane-tool simulate: writes an operator-interface frame stream, paced at the line rate.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"
#include "tools/tool_verbs.h"

namespace {

// 26 bytes of 10 bits each (start, 8 data, stop) at 19200 baud.
constexpr double kLineRateHz = 19200.0 / 10.0 / (2 + kPacketSize);

// Raised by SIGINT/SIGTERM; the handler can touch nothing else.
std::atomic<bool> s_stop{false};

void OnStopSignal(int) { s_stop.store(true); }

void PrintHelp(FILE* out) {
    std::fputs(
        "usage: orvane-tool simulate [options]\n"
        "Writes operator-interface dashboard frames (FF FF + 24-byte packet) with a demo\n"
        "pattern, paced at the 19200-baud line rate (about 73.8 frames/s).\n"
        "\n"
        "Output (one of; standard output by default):\n"
        "  --out FILE      write to FILE ('-' is standard output)\n"
        "  --port DEVICE   write to a serial device, set to raw 19200 8N1\n"
        "  --pty           create a pseudo-terminal and print its path as the first line\n"
        "  --as COMn       with --pty: point the port link COMn at it\n"
        "                  ($XDG_CONFIG_HOME/orvane/ports/COMn, ~/.config/... by default)\n"
        "Pacing:\n"
        "  --rate HZ       frames per second instead of the line rate\n"
        "  --fast          no pacing: as fast as the output takes them\n"
        "  --count N       stop after N frames\n"
        "Content:\n"
        "  --team N        team number, 0..4095 (default 1234)\n"
        "  --channel N     radio channel, 0..63 (default 7)\n"
        "Faults, each a probability 0..1 per frame:\n"
        "  --drop P        leave the frame out\n"
        "  --corrupt P     change one payload byte\n"
        "  --noise P       put 1..8 junk bytes (never 0xFF) before the frame\n"
        "  --repeat P      send the frame twice\n"
        "  --seed S        seed of the fault generator (default 1)\n"
        "Other:\n"
        "  --verbose       print a summary on standard error at the end\n"
        "  --help          this text\n"
        "Stops at SIGINT or SIGTERM and removes the port link it made.\n",
        out);
}

struct Args {
    StreamOptions stream;
    const char* out = nullptr;
    const char* port = nullptr;
    bool pty = false;
    const char* as = nullptr;
    double rate = kLineRateHz;
    bool fast = false;
    uint64_t count = 0;  // 0: no end
    bool verbose = false;
};

bool ParseNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(v >= low && v <= high)) return false;
    *value = v;
    return true;
}

// 0: parsed; 1: --help printed; 2: bad usage (message printed).
int ParseArgs(int argc, char** argv, Args* args) {
    for (int i = 0; i < argc; ++i) {
        const char* opt = argv[i];
        auto value = [&](double low, double high, double* out) {
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], low, high, out)) {
                std::fprintf(stderr, "orvane-tool simulate: %s wants a number in %g..%g\n", opt,
                             low, high);
                return false;
            }
            ++i;
            return true;
        };
        auto text = [&](const char** out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvane-tool simulate: %s wants a value\n", opt);
                return false;
            }
            *out = argv[++i];
            return true;
        };
        double v = 0;
        if (std::strcmp(opt, "--help") == 0 || std::strcmp(opt, "-h") == 0) {
            PrintHelp(stdout);
            return 1;
        } else if (std::strcmp(opt, "--out") == 0) {
            if (!text(&args->out)) return 2;
        } else if (std::strcmp(opt, "--port") == 0) {
            if (!text(&args->port)) return 2;
        } else if (std::strcmp(opt, "--pty") == 0) {
            args->pty = true;
        } else if (std::strcmp(opt, "--as") == 0) {
            if (!text(&args->as)) return 2;
        } else if (std::strcmp(opt, "--rate") == 0) {
            if (!value(0.001, 1e6, &args->rate)) return 2;
        } else if (std::strcmp(opt, "--fast") == 0) {
            args->fast = true;
        } else if (std::strcmp(opt, "--count") == 0) {
            if (!value(1, 1e15, &v)) return 2;
            args->count = static_cast<uint64_t>(v);
        } else if (std::strcmp(opt, "--team") == 0) {
            if (!value(0, 4095, &v)) return 2;
            args->stream.team = static_cast<int>(v);
        } else if (std::strcmp(opt, "--channel") == 0) {
            if (!value(0, 63, &v)) return 2;
            args->stream.channel = static_cast<int>(v);
        } else if (std::strcmp(opt, "--drop") == 0) {
            if (!value(0, 1, &args->stream.drop)) return 2;
        } else if (std::strcmp(opt, "--corrupt") == 0) {
            if (!value(0, 1, &args->stream.corrupt)) return 2;
        } else if (std::strcmp(opt, "--noise") == 0) {
            if (!value(0, 1, &args->stream.noise)) return 2;
        } else if (std::strcmp(opt, "--repeat") == 0) {
            if (!value(0, 1, &args->stream.repeat)) return 2;
        } else if (std::strcmp(opt, "--seed") == 0) {
            if (!value(0, 1.8e19, &v)) return 2;
            args->stream.seed = static_cast<uint64_t>(v);
        } else if (std::strcmp(opt, "--verbose") == 0) {
            args->verbose = true;
        } else {
            std::fprintf(stderr, "orvane-tool simulate: unknown option '%s' (see --help)\n", opt);
            return 2;
        }
    }
    const int outputs = (args->out != nullptr) + (args->port != nullptr) + args->pty;
    if (outputs > 1) {
        std::fputs("orvane-tool simulate: choose one of --out, --port and --pty\n", stderr);
        return 2;
    }
    if (args->as != nullptr && !args->pty) {
        std::fputs("orvane-tool simulate: --as needs --pty\n", stderr);
        return 2;
    }
    return 0;
}

void InstallStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write blocked on a full pty must return
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void AddNanoseconds(struct timespec* t, int64_t ns) {
    t->tv_nsec += ns % 1000000000;
    t->tv_sec += ns / 1000000000;
    if (t->tv_nsec >= 1000000000) {
        t->tv_nsec -= 1000000000;
        ++t->tv_sec;
    }
}

// Writes frames until the count is reached or a stop signal comes. Returns 0, or the errno
// of a failed write.
int Stream(int fd, const Args& args, FrameStream& stream) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    // Unpaced, frames go out in batches; paced, one frame per tick of the schedule.
    const uint64_t batch = args.fast ? 64 : 1;
    const int64_t periodNs = static_cast<int64_t>(1e9 / args.rate);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!s_stop.load()) {
        bytes.clear();
        for (uint64_t i = 0; i < batch; ++i) {
            if (args.count != 0 && stream.tally().frames >= args.count) break;
            stream.Next(bytes);
        }
        if (bytes.empty() && args.count != 0 && stream.tally().frames >= args.count) return 0;
        if (!bytes.empty() && !WriteAll(fd, bytes.data(), bytes.size(), s_stop)) {
            return s_stop.load() ? 0 : (errno != 0 ? errno : EIO);
        }
        if (args.fast) continue;
        AddNanoseconds(&next, periodNs);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Far behind (the output blocked for a while): start the schedule afresh, no burst.
        if (now.tv_sec > next.tv_sec + 1) next = now;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            if (s_stop.load()) return 0;
        }
    }
    return 0;
}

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
    const int parsed = ParseArgs(argc, argv, &args);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    InstallStopHandlers();

    PtyOutput pty;
    int fd = -1;
    bool ownFd = false;
    if (args.pty) {
        fd = pty.Open();
        if (fd < 0) return 2;
        if (args.as != nullptr && !pty.PublishAs(args.as)) return 2;
        std::printf("%s\n", pty.slavePath().c_str());
        std::fflush(stdout);
    } else if (args.port != nullptr) {
        fd = OpenDeviceOutput(args.port);
        ownFd = true;
    } else {
        fd = OpenFileOutput(args.out != nullptr ? args.out : "-");
        ownFd = fd != STDOUT_FILENO;
    }
    if (fd < 0) return 2;

    FrameStream stream(args.stream);
    int error = Stream(fd, args, stream);
    // close() reports a write the kernel could not complete (a full disk, NFS).
    if (ownFd && ::close(fd) != 0 && error == 0) error = errno;
    if (args.verbose) PrintSummary(stream.tally());
    if (error != 0) {
        const char* target = args.pty    ? pty.slavePath().c_str()
                             : args.port ? args.port
                             : args.out != nullptr && std::strcmp(args.out, "-") != 0
                                 ? args.out
                                 : "standard output";
        std::fprintf(stderr, "orvane-tool simulate: cannot write %s: %s\n", target,
                     std::strerror(error));
        return 2;
    }
    return 0;
}
