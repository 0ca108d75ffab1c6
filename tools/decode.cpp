// orvane-tool decode: runs a recorded serial stream through the dashboard link exactly as the
// reader thread does, and prints what the link shows, logs and counts.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "comm/packet_csv.h"
#include "link/dash_link.h"
#include "link/packet_feed.h"
#include "platform/capture_file.h"
#include "platform/command_line.h"
#include "tools/json_sink.h"
#include "tools/tool_verbs.h"

namespace {

// 16777216, the limit the help text names. It also bounds the buffer DecodeRaw allocates and keeps
// a read's size within the int that the link takes.
constexpr long long kMaxChunk = 1 << 24;
constexpr long long kMaxSkip = 40;
constexpr long long kMaxVerbosity = 2;

const OptionDef kOptions[] = {
    {"events", 0, nullptr,
     "every display operation and log line, one JSON object\n"
     "per line, in the order the link makes them:\n"
     "  {\"op\":\"led\",\"id\":1103,\"name\":\"Valid Rx\",\"color\":1}\n"
     "  {\"op\":\"int\",\"id\":1133,\"name\":\"Analog 1\",\"value\":127}\n"
     "  {\"op\":\"text\",\"id\":1146,\"name\":\"battery_volts\",\"value\":\"12.1\"}\n"
     "  {\"op\":\"log\",\"line\":\"bad CRC: 00:01\"}"},
    {"csv", 0, nullptr,
     "instead of --events: a header line, then one row per\n"
     "accepted packet, with the columns\n"
     "  time      seconds after the capture's first record,\n"
     "            from the record holding the packet's last\n"
     "            byte (empty for raw input)\n"
     "  utc       that record's time, ISO 8601 UTC (empty\n"
     "            for raw input)\n"
     "  packet    1-based count of accepted packets\n"
     "  offset    stream position of the packet's first byte\n"
     "            (after the FF FF marker), from 0\n"
     "  sequence, team, channel, battery_raw\n"
     "            the packet's fields as numbers\n"
     "  battery_volts\n"
     "            the voltage read-out's text\n"
     "then the 45 signals under their default labels\n"
     "(\"Tether Detect\" .. \"Port 1 Wheel\"): LEDs as 0/1,\n"
     "analog values as 0..255. Rows hold every accepted\n"
     "packet; --skip does not thin them."},
    {"chunk", 0, "N", "raw input only: bytes per read, 1..16777216\n(default 1024)"},
    {"skip", 0, "N",
     "display rate, as a settings file's SkipFrames value,\n"
     "0..40 (default 8: numbers refresh on one packet in nine)"},
    {"verbosity", 0, "N",
     "packet log level, 0..2 (default 2; 1 logs damage, 0\n"
     "logs every packet)"},
};

}  // namespace

const CommandDef kDecodeCommand{
    "orvane-tool decode", "[FILE|-]",
    "Runs a recorded dashboard stream (FILE, or standard input when absent or '-')\n"
    "through the dashboard link and prints the result on standard output.\n"
    "A capture (pcap, as 'orvane-tool record' and File > Record Stream... write it;\n"
    "told by its magic number) goes to the framer one record per read, as the reader\n"
    "got it, so \"rxlen\" and \"rxlenpk\" are the reads' sizes. Any other input is raw\n"
    "bytes, cut into reads of --chunk bytes.",
    kOptions,
    "The counters come last, as one line: on standard output, or on standard error\n"
    "with --csv so that standard output holds nothing but CSV:\n"
    "  {\"op\":\"stats\",\"txcnt\":0,\"rxattn\":..,\"rxok\":..,\"badck\":..,\"runt\":..,\n"
    "   \"wrg-pkt#\":..,\"wrg-ch#\":..,\"wrg-tm#\":..,\"commerr\":..,\"rxlen\":..,\n"
    "   \"rxlenpk\":..}\n"
    "A capture that ends inside a record is decoded up to its last whole record,\n"
    "with a warning.\n"
    "Exit status: 0 on success, 2 for a bad option or an unreadable input."};

namespace {

struct DecodeOptions {
    bool events = false;
    bool csv = false;
    // Tells an explicit `--chunk 1024` from the default, so that DecodeCapture can refuse the
    // option for a capture.
    bool chunkGiven = false;
    long long chunk = 1024;
    int skip = 8;
    int verbosity = 2;
    const char* file = nullptr;  // null: standard input
};

// Returns -1 when the options are fine, otherwise the exit status.
int ParseOptions(int argc, char** argv, DecodeOptions& options) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kDecodeCommand, argc, argv, parsed); status >= 0) {
        return status;
    }
    int status = -1;
    long long number = 0;
    // Handled in the order given, so a repeated option with a value takes its last one. A bad
    // value stops at once with the status that IntegerValue set.
    for (const ParsedCommandLine::Given& given : parsed.options) {
        // A std::string, so that the comparisons below compare the text and not the pointers.
        const std::string name = given.option->name;
        if (name == "events") {
            options.events = true;
        } else if (name == "csv") {
            options.csv = true;
        } else if (name == "chunk") {
            if (!IntegerValue(kDecodeCommand, "chunk", given.value, 1, kMaxChunk, number, status))
                return status;
            options.chunk = number;
            options.chunkGiven = true;
        } else if (name == "skip") {
            if (!IntegerValue(kDecodeCommand, "skip", given.value, 0, kMaxSkip, number, status))
                return status;
            options.skip = static_cast<int>(number);
        } else if (name == "verbosity") {
            if (!IntegerValue(kDecodeCommand, "verbosity", given.value, 0, kMaxVerbosity, number,
                              status))
                return status;
            options.verbosity = static_cast<int>(number);
        }
    }
    if (parsed.operands.size() > 1) {
        return UsageError(kDecodeCommand, "unexpected argument '%s'", parsed.operands[1]);
    }
    if (options.events && options.csv) {
        return UsageError(kDecodeCommand, "--events and --csv exclude each other");
    }
    // "-" leaves `file` null, the same as no operand, and RunDecode then reads standard input.
    if (!parsed.operands.empty() && std::strcmp(parsed.operands[0], "-") != 0) {
        options.file = parsed.operands[0];
    }
    return -1;
}

// Trace copies of log lines would repeat the events; the tool keeps its streams to itself.
void DiscardTrace(const char*, std::size_t) {}

// When a read arrived: the time of the capture record that held it.
struct ReadTime {
    // Can be negative, when a record's time lies before that of the first one.
    int64_t sinceFirstNs;  // after the capture's first record
    int64_t unixTimeNs;    // wall clock, UTC
};

// Feeds reads to the link as the reader thread does, and makes the CSV rows.
class Decoder {
  public:
    Decoder(const DecodeOptions& options, DashSink& sink)
        : m_link(sink), m_feed(m_link), m_csv(stdout) {
        m_link.ResetStats();
        m_link.set_verbosity(options.verbosity);
        m_link.SetSkipFrames(options.skip);
        m_csvMode = options.csv;
        if (m_csvMode) m_csv.Header();
    }

    // Takes one read, cut as it arrived. `time` is null for raw input, which leaves the time
    // columns empty.
    void Feed(const uint8_t* bytes, uint32_t count, const ReadTime* time) {
        // Done for both modes before the bytes are processed, so the read-size counters do not
        // depend on the output format.
        m_link.NoteRead(count);
        if (!m_csvMode) {
            m_link.RxProcessBytes(static_cast<int>(count), bytes);
            return;
        }
        // The callback runs for each accepted packet while the read that completes it is being
        // fed. A packet split over two records therefore gets the time of the second.
        m_feed.Feed(bytes, count, [&](const uint8_t* packet, long long index, long long offset) {
            const PacketPlace place{index, offset, time != nullptr,
                                    time != nullptr ? time->sinceFirstNs : 0,
                                    time != nullptr ? time->unixTimeNs : 0};
            m_csv.Row(packet, place);
        });
    }

    // Only the CSV writer has something to finish here; in the other modes RunDecode's own flush
    // of standard output does the work.
    bool Finish() { return !m_csvMode || m_csv.Flush(); }
    const DashLink& link() const { return m_link; }

  private:
    // Must stay ahead of m_feed, which is constructed with a reference to it: members are
    // initialized in the order they are declared.
    DashLink m_link;
    PacketFeed m_feed;
    CsvWriter m_csv;
    bool m_csvMode = false;
};

// Reads up to `size` bytes, fewer only at the end of the input; the bytes taken out to look
// for a capture's magic come first. False on a read error.
bool ReadRaw(FILE* in, std::vector<uint8_t>& sniffed, uint8_t* buffer, std::size_t size,
             std::size_t& got) {
    // The sniffed bytes count towards the read's size, so the cuts fall where they would without
    // sniffing: at 1024 the first read is 4 sniffed bytes and 1020 from the file. With a chunk of
    // 1 the first four reads come from `sniffed` alone.
    got = std::min(size, sniffed.size());
    // An empty vector's data() may be null, which memcpy must not get even for no bytes.
    if (got > 0) std::memcpy(buffer, sniffed.data(), got);
    sniffed.erase(sniffed.begin(), sniffed.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < size) got += std::fread(buffer + got, 1, size - got, in);
    return !std::ferror(in);
}

// Takes `sniffed` by value because ReadRaw uses it up. Returns -1 at the end of the input,
// otherwise an exit status.
int DecodeRaw(FILE* in, const char* name, std::vector<uint8_t> sniffed,
              const DecodeOptions& options, Decoder& decoder) {
    std::vector<uint8_t> buffer(static_cast<std::size_t>(options.chunk));
    for (;;) {
        std::size_t got = 0;
        const bool readOk = ReadRaw(in, sniffed, buffer.data(), buffer.size(), got);
        // Done before the error test, so the bytes that arrived ahead of a read error are still
        // decoded.
        if (got > 0) decoder.Feed(buffer.data(), static_cast<uint32_t>(got), nullptr);
        if (!readOk)
            return CommandFailure(kDecodeCommand, "cannot read %s: %s", name, std::strerror(errno));
        // A short read means the end. An input of exactly 2048 bytes at 1024 per read takes a
        // third pass, which gets nothing and ends here.
        if (got < buffer.size()) return -1;
    }
}

// Returns -1 when the capture was decoded, also when it was cut inside a record, and otherwise an
// exit status.
int DecodeCapture(FILE* in, const char* name, const std::vector<uint8_t>& sniffed,
                  const DecodeOptions& options, Decoder& decoder) {
    if (options.chunkGiven) {
        return UsageError(kDecodeCommand,
                          "--chunk is for raw input: %s is a capture, read as it was recorded",
                          name);
    }
    CaptureReader capture;
    // The sniffed bytes are handed over along with the file, because they have already been taken
    // from it and cannot be read again from a pipe.
    if (!capture.Open(in, sniffed.data(), sniffed.size())) {
        return CommandFailure(kDecodeCommand, "cannot read %s: %s", name,
                              capture.message().c_str());
    }
    CaptureRecord record;
    bool first = true;
    int64_t firstTimeNs = 0;
    uint64_t index = 0;
    for (;;) {
        const CaptureReader::Next next = capture.Read(record);
        if (next == CaptureReader::kEnd) return -1;
        if (next == CaptureReader::kTruncated) {
            CommandWarning(kDecodeCommand,
                           "%s ends inside record %llu; decoded up to the last whole record", name,
                           static_cast<unsigned long long>(index + 1));
            return -1;
        }
        if (next == CaptureReader::kError) {
            return CommandFailure(kDecodeCommand, "cannot read %s: %s", name,
                                  capture.message().c_str());
        }
        ++index;
        // The first record sets the zero point, so its own `sinceFirstNs` is 0.
        if (first) firstTimeNs = record.unixTimeNs;
        first = false;
        // The capture kept fewer bytes than the read had. Only the kept ones are fed, so a packet
        // may be damaged or missing at this point; the warning says where.
        if (record.count < record.originalCount) {
            CommandWarning(kDecodeCommand, "record %llu of %s holds %u of the read's %u bytes",
                           static_cast<unsigned long long>(index), name, record.count,
                           record.originalCount);
        }
        const ReadTime time{record.unixTimeNs - firstTimeNs, record.unixTimeNs};
        decoder.Feed(record.bytes, record.count, &time);
    }
}

}  // namespace

int RunDecode(int argc, char** argv) {
    DecodeOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0) return status;

    FILE* in = stdin;
    const char* name = options.file != nullptr ? options.file : "standard input";
    if (options.file != nullptr) {
        in = std::fopen(options.file, "rb");
        if (in == nullptr)
            return CommandFailure(kDecodeCommand, "cannot open %s: %s", name, std::strerror(errno));
    }

    // The first bytes tell a capture from raw bytes; they stay in front of the rest. They are
    // read past stdio, whose buffer the capture reader must find empty.
    std::vector<uint8_t> sniffed(4);
    std::size_t got = 0;
    bool readFailed = false;
    // A pipe may hand over fewer than four bytes at a time, so reading goes on until four are
    // there or the input ends. A call interrupted by a signal is simply repeated.
    while (got < sniffed.size()) {
        const ssize_t n = ::read(::fileno(in), sniffed.data() + got, sniffed.size() - got);
        if (n < 0 && errno == EINTR) continue;
        readFailed = n < 0;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // An input shorter than four bytes leaves unused zeros in the vector; they must go, or they
    // would be decoded as data.
    sniffed.resize(got);
    // Negative means no failure so far. Each step below either leaves it negative or sets the exit
    // status.
    int status = -1;
    if (readFailed)
        status = CommandFailure(kDecodeCommand, "cannot read %s: %s", name, std::strerror(errno));

    SetTraceWriter(&DiscardTrace);
    // Declared before the decoder, whose link is built on it, so it is destroyed after the
    // decoder.
    JsonEventSink sink(stdout, options.events);
    Decoder decoder(options, sink);
    if (status < 0) {
        status = IsCaptureMagic(sniffed.data(), sniffed.size())
                     ? DecodeCapture(in, name, sniffed, options, decoder)
                     : DecodeRaw(in, name, sniffed, options, decoder);
    }
    if (in != stdin) std::fclose(in);
    // After a failure no counters are printed, so a stats line tells that the whole input was
    // taken.
    if (status >= 0) return status;
    // Must come before the flush below, so the last CSV rows have left the writer by then. Its
    // result is kept so that the counters are printed even when writing the rows failed.
    const bool written = decoder.Finish();
    PrintStatsLine(options.csv ? stderr : stdout, decoder.link());
    if (!written || std::fflush(stdout) != 0) {
        return CommandFailure(kDecodeCommand, "cannot write the output");
    }
    return 0;
}
