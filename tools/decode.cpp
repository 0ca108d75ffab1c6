// orvane-tool decode: runs a recorded serial byte stream through the dashboard link exactly as
// the reader thread does, and prints what the link shows, logs and counts.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "tools/decode_csv.h"
#include "tools/json_sink.h"
#include "tools/tool_verbs.h"

namespace {

constexpr long long kMaxChunk = 1 << 24;

const char kUsage[] =
    "usage: orvane-tool decode [--events] [--csv] [--chunk N] [--skip N] [--verbosity N] "
    "[FILE|-]\n"
    "Runs a raw dashboard byte stream (FILE, or standard input when absent or '-') through\n"
    "the dashboard link and prints the result on standard output.\n"
    "  --events       every display operation and log line, one JSON object per line, in the\n"
    "                 order the link makes them:\n"
    "                   {\"op\":\"led\",\"id\":1103,\"color\":1}\n"
    "                   {\"op\":\"int\",\"id\":1133,\"value\":127}\n"
    "                   {\"op\":\"text\",\"id\":1146,\"value\":\"12.1\"}\n"
    "                   {\"op\":\"log\",\"line\":\"bad CRC: 00:01\"}\n"
    "  --csv          instead of --events: a header line, then one row per accepted packet:\n"
    "                   packet         1-based count of accepted packets\n"
    "                   offset         stream position of the packet's first byte (after\n"
    "                                  the FF FF marker), from 0\n"
    "                   sequence, team, channel, battery_raw\n"
    "                                  the packet's fields as numbers\n"
    "                   battery_volts  the voltage read-out's text\n"
    "                   then the 45 signals under their default labels (\"Tether Detect\" ..\n"
    "                   \"Port 1 Wheel\"): LEDs as 0/1, analog values as 0..255.\n"
    "                 Rows hold every accepted packet; --skip does not thin them.\n"
    "  --chunk N      bytes per receive call, 1..16777216 (default 1024)\n"
    "  --skip N       display rate setting, taken as the settings file's SkipFrames value\n"
    "                 (default 8: numbers refresh on one accepted packet in nine)\n"
    "  --verbosity N  packet log level (default 2; 1 logs damage, 0 logs every packet)\n"
    "The last line is always the counters:\n"
    "  {\"op\":\"stats\",\"txcnt\":0,\"rxattn\":..,\"rxok\":..,\"badck\":..,\"runt\":..,"
    "\"wrg-pkt#\":..,\n"
    "   \"wrg-ch#\":..,\"wrg-tm#\":..,\"commerr\":..,\"rxlen\":..,\"rxlenpk\":..}\n"
    "Exit status: 0 on success, 2 for a bad option or an unreadable input.\n";

struct DecodeOptions {
    bool events = false;
    bool csv = false;
    long long chunk = 1024;
    unsigned skip = 8;
    int verbosity = 2;
    const char* file = nullptr;  // null: standard input
};

int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Fail(const char* format, ...) {
    std::fputs("orvane-tool decode: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 2;
}

bool ParseInteger(const char* text, long long min, long long max, long long& value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

// Returns -1 when the options are fine, otherwise the exit code (0 after --help).
int ParseOptions(int argc, char** argv, DecodeOptions& options) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        const char* inlineValue = nullptr;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = argv[i] + arg.find('=') + 1;
            arg.resize(arg.find('='));
        }
        auto value = [&]() -> const char* {
            if (inlineValue != nullptr) return inlineValue;
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--events") {
            options.events = true;
        } else if (arg == "--csv") {
            options.csv = true;
        } else if (arg == "--chunk") {
            const char* v = value();
            if (!ParseInteger(v, 1, kMaxChunk, number)) {
                return Fail("--chunk needs a number from 1 to 16777216, not '%s'", v ? v : "");
            }
            options.chunk = number;
        } else if (arg == "--skip") {
            const char* v = value();
            if (!ParseInteger(v, INT_MIN, UINT_MAX, number)) {
                return Fail("--skip needs a whole number, not '%s'", v ? v : "");
            }
            // A negative setting arrives as a large unsigned number, as from a settings file.
            options.skip = static_cast<unsigned>(number);
        } else if (arg == "--verbosity") {
            const char* v = value();
            if (!ParseInteger(v, INT_MIN, INT_MAX, number)) {
                return Fail("--verbosity needs a whole number, not '%s'", v ? v : "");
            }
            options.verbosity = static_cast<int>(number);
        } else if (arg == "-" || arg.empty() || arg[0] != '-') {
            if (options.file != nullptr) return Fail("more than one input: '%s'", argv[i]);
            options.file = argv[i];
        } else {
            return Fail("unknown option '%s' (see --help)", argv[i]);
        }
    }
    if (options.events && options.csv) return Fail("--events and --csv exclude each other");
    if (options.file != nullptr && std::strcmp(options.file, "-") == 0) options.file = nullptr;
    return -1;
}

// Trace copies of log lines would repeat the events; the tool keeps its streams to itself.
void DiscardTrace(const char*, std::size_t) {}

// Reads up to `size` bytes, fewer only at the end of the input. False on a read error.
bool ReadChunk(FILE* in, uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = std::fread(buffer, 1, size, in);
    return !std::ferror(in);
}

}  // namespace

int RunDecode(int argc, char** argv) {
    DecodeOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0) return status;

    FILE* in = stdin;
    const char* name = options.file != nullptr ? options.file : "standard input";
    if (options.file != nullptr) {
        in = std::fopen(options.file, "rb");
        if (in == nullptr) return Fail("cannot open %s: %s", name, std::strerror(errno));
    }

    SetTraceWriter(&DiscardTrace);
    JsonEventSink sink(stdout, options.events);
    DashLink link(sink);
    link.ResetStats();
    link.set_verbosity(options.verbosity);
    g_skipFrames.store(SkipFramesSetting(options.skip), std::memory_order_relaxed);
    if (options.csv) PrintCsvHeader(stdout);

    std::vector<uint8_t> buffer(static_cast<std::size_t>(options.chunk));
    // CSV rows need the accepted packet itself: it is always the last 24 bytes fed, since the
    // framer delivers on the packet's final byte. So CSV mode feeds one byte per call and keeps
    // the 24 most recent bytes.
    uint8_t recent[2 * kPacketSize] = {};
    long long position = 0;
    long long accepted = 0;
    bool readOk = true;
    for (;;) {
        std::size_t got = 0;
        readOk = ReadChunk(in, buffer.data(), buffer.size(), got);
        if (got == 0) break;
        link.NoteRead(static_cast<uint32_t>(got));
        if (!options.csv) {
            link.RxProcessBytes(static_cast<int>(got), buffer.data());
            position += static_cast<long long>(got);
        } else {
            for (std::size_t i = 0; i < got; ++i, ++position) {
                const int slot = static_cast<int>(position % kPacketSize);
                recent[slot] = recent[slot + kPacketSize] = buffer[i];
                const int32_t before = link.Stat(kStatRxOk);
                link.RxProcessBytes(1, &buffer[i]);
                if (link.Stat(kStatRxOk) != before) {
                    PrintCsvRow(stdout, ++accepted, position - (kPacketSize - 1),
                                &recent[slot + 1]);
                }
            }
        }
        if (!readOk || got < buffer.size()) break;
    }
    if (!readOk) {
        std::fflush(stdout);
        const int error = errno;
        if (in != stdin) std::fclose(in);
        return Fail("cannot read %s: %s", name, std::strerror(error));
    }
    if (in != stdin) std::fclose(in);
    PrintStatsLine(stdout, link);
    if (std::fflush(stdout) != 0) return Fail("cannot write the output");
    return 0;
}
