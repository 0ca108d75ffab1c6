// orvane-tool decode on captures: its own pcap files, and files written by other programs
// (classic pcap in the other byte order with microseconds, pcapng), read by read; CSV times
// from the right record; a capture cut short inside a record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/dash_link.h"
#include "platform/capture_file.h"
#include "tests/tools/tool_run.h"
#include "tools/json_sink.h"
#include "tools/simulate_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Read {
    int64_t unixTimeNs;
    Bytes bytes;
};

// 2023-11-14T22:13:20.5Z.
constexpr int64_t kStartNs = 1700000000500000000;

// The simulator's stream with some damage, so the events hold every kind of line.
Bytes Stream(int frames) {
    StreamOptions options;
    options.corrupt = 0.1;
    options.noise = 0.1;
    options.drop = 0.05;
    FrameStream stream(options);
    Bytes bytes;
    for (int i = 0; i < frames; ++i) stream.Next(bytes);
    return bytes;
}

// The stream cut at the given read sizes, in turn, 25 ms apart.
std::vector<Read> Cut(const Bytes& bytes, const std::vector<std::size_t>& sizes) {
    std::vector<Read> reads;
    for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
        reads.push_back({kStartNs + static_cast<int64_t>(i) * 25000000,
                         Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + n))});
        at += n;
    }
    return reads;
}

std::string WriteCapture(const std::string& name, const std::vector<Read>& reads) {
    const std::string path = TempPath(name);
    CaptureWriter writer;
    int error = 0;
    EXPECT_TRUE(writer.Open(path, error)) << error;
    for (const Read& read : reads) {
        writer.Write(read.bytes.data(), static_cast<uint32_t>(read.bytes.size()), read.unixTimeNs);
    }
    EXPECT_TRUE(writer.Close(error)) << error;
    return path;
}

void Put32(std::string& out, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// A classic pcap file as another program writes it: big-endian, microseconds.
std::string ForeignPcap(const std::vector<Read>& reads) {
    std::string out;
    for (uint32_t v : {0xA1B2C3D4u, 0x00020004u, 0u, 0u, 262144u, 147u}) Put32(out, v, true);
    for (const Read& read : reads) {
        Put32(out, static_cast<uint32_t>(read.unixTimeNs / 1000000000), true);
        Put32(out, static_cast<uint32_t>(read.unixTimeNs % 1000000000 / 1000), true);
        Put32(out, static_cast<uint32_t>(read.bytes.size()), true);
        Put32(out, static_cast<uint32_t>(read.bytes.size()), true);
        out.append(read.bytes.begin(), read.bytes.end());
    }
    return out;
}

// The same as pcapng (little-endian, microseconds), as Wireshark writes it.
std::string ForeignPcapng(const std::vector<Read>& reads) {
    std::string out;
    for (uint32_t v : {0x0A0D0D0Au, 28u, 0x1A2B3C4Du, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 28u}) {
        Put32(out, v, false);
    }
    Put32(out, 1, false);  // interface description
    Put32(out, 20, false);
    Put16(out, 147);
    Put16(out, 0);
    Put32(out, 262144, false);
    Put32(out, 20, false);
    for (const Read& read : reads) {
        const auto size = static_cast<uint32_t>(read.bytes.size());
        const uint32_t padded = (size + 3) / 4 * 4;
        const auto us = static_cast<uint64_t>(read.unixTimeNs / 1000);
        Put32(out, 6, false);  // enhanced packet
        Put32(out, 32 + padded, false);
        Put32(out, 0, false);
        Put32(out, static_cast<uint32_t>(us >> 32), false);
        Put32(out, static_cast<uint32_t>(us), false);
        Put32(out, size, false);
        Put32(out, size, false);
        out.append(read.bytes.begin(), read.bytes.end());
        out.append(padded - size, '\0');
        Put32(out, 32 + padded, false);
    }
    return out;
}

// A pcapng file of one frame stamped `ticks` units of 10^-tsresol s (the interface's
// if_tsresol option: 9 counts nanoseconds, 0 whole seconds), as a foreign clock may stamp it.
std::string PcapngAtTicks(uint8_t tsresol, uint64_t ticks) {
    std::string out;
    for (uint32_t v : {0x0A0D0D0Au, 28u, 0x1A2B3C4Du, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 28u}) {
        Put32(out, v, false);
    }
    Put32(out, 1, false);  // interface description with if_tsresol
    Put32(out, 32, false);
    Put16(out, 147);
    Put16(out, 0);
    Put32(out, 262144, false);
    Put16(out, 9);
    Put16(out, 1);
    out += static_cast<char>(tsresol);
    out.append(3, '\0');
    Put32(out, 0, false);  // end of options
    Put32(out, 32, false);
    Bytes frame;
    FrameStream(StreamOptions{}).Next(frame);
    Put32(out, 6, false);  // enhanced packet of 26 bytes, padded to 28
    Put32(out, 32 + 28, false);
    Put32(out, 0, false);
    Put32(out, static_cast<uint32_t>(ticks >> 32), false);
    Put32(out, static_cast<uint32_t>(ticks), false);
    Put32(out, 26, false);
    Put32(out, 26, false);
    out.append(frame.begin(), frame.end());
    out.append(2, '\0');
    Put32(out, 32 + 28, false);
    return out;
}

std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// What --events prints for these reads, fed to a link in-process the way the reader does.
std::string ReferenceEvents(const std::vector<Read>& reads) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    {
        JsonEventSink sink(out, true);
        DashLink link(sink);
        link.ResetStats();
        link.set_verbosity(1);
        for (const Read& read : reads) {
            link.NoteRead(static_cast<uint32_t>(read.bytes.size()));
            link.RxProcessBytes(static_cast<int>(read.bytes.size()), read.bytes.data());
        }
        PrintStatsLine(out, link);
    }
    std::fclose(out);
    std::string events(text, size);
    std::free(text);
    return events;
}

TEST(DecodeCapture, EveryKindOfCaptureDecodesReadByRead) {
    const Bytes bytes = Stream(400);
    const std::vector<Read> reads = Cut(bytes, {1, 30, 5, 26, 1024, 7, 2, 300});
    const std::string expected = ReferenceEvents(reads);
    const std::string own = WriteCapture("own.pcap", reads);
    const std::string inputs[] = {
        "'" + own + "'",
        "- < '" + own + "'",
        "< '" + own + "'",
        "'" + WriteText("foreign.pcap", ForeignPcap(reads)) + "'",
        "'" + WriteText("foreign.pcapng", ForeignPcapng(reads)) + "'",
    };
    for (const std::string& input : inputs) {
        const ToolRun run = RunTool("decode --events --verbosity 1 --skip 0 " + input);
        EXPECT_EQ(run.status, 0) << input << ": " << run.err;
        EXPECT_EQ(run.err, "") << input;
        EXPECT_EQ(run.out, expected) << input;
    }
    // Reads of one size equal raw input cut into chunks of that size.
    const std::string raw = WriteText("raw.bin", std::string(bytes.begin(), bytes.end()));
    const std::string even = WriteCapture("even.pcap", Cut(bytes, {7}));
    EXPECT_EQ(RunTool("decode --events '" + even + "'").out,
              RunTool("decode --events --chunk 7 '" + raw + "'").out);
}

TEST(DecodeCapture, CsvTimesComeFromTheRecordHoldingThePacketsLastByte) {
    FrameStream stream(StreamOptions{});
    Bytes frames;
    for (int i = 0; i < 3; ++i) stream.Next(frames);
    ASSERT_EQ(frames.size(), 3 * 26u);
    // Frame 1 is split over the first two records; frame 2 completes in the second.
    const std::vector<Read> reads = {
        {kStartNs, Bytes(frames.begin(), frames.begin() + 12)},
        {kStartNs + 250000000, Bytes(frames.begin() + 12, frames.begin() + 52)},
        {kStartNs + 1000000001, Bytes(frames.begin() + 52, frames.end())},
    };
    const ToolRun run = RunTool("decode --csv '" + WriteCapture("times.pcap", reads) + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("0.250000000,2023-11-14T22:13:20.750000000Z,1,2,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("0.250000000,2023-11-14T22:13:20.750000000Z,2,28,", 0), 0u);
    EXPECT_EQ(lines[3].rfind("1.000000001,2023-11-14T22:13:21.500000001Z,3,54,", 0), 0u);
}

TEST(DecodeCapture, ACaptureCutInsideARecordDecodesItsWholeRecordsWithAWarning) {
    const Bytes bytes = Stream(30);
    const std::vector<Read> reads = Cut(bytes, {300, 200, 280});
    ASSERT_EQ(reads.size(), 3u);
    const std::string whole = ReadFile(WriteCapture("whole.pcap", reads));
    const std::string firstTwo =
        RunTool("decode --events '" + WriteCapture("two.pcap", {reads[0], reads[1]}) + "'").out;
    // Cut inside the last record's bytes, and inside its header.
    for (std::size_t cut : {whole.size() - 5, whole.size() - reads[2].bytes.size() - 10}) {
        const ToolRun run =
            RunTool("decode --events '" + WriteText("cut.pcap", whole.substr(0, cut)) + "'");
        EXPECT_EQ(run.status, 0) << cut;
        EXPECT_EQ(run.out, firstTwo) << cut;
        EXPECT_EQ(run.err.rfind("orvane-tool decode: warning: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("ends inside record 3"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
}

TEST(DecodeCapture, TimeStampsBeyondANanosecondCountAreRefused) {
    // The last instant a 64-bit nanosecond count from 1970 holds, in either unit, and the
    // first beyond it, also as what a signed 64-bit count would take as negative.
    const struct {
        uint8_t tsresol;
        uint64_t ticks;
        const char* utc;  // null: refused
    } cases[] = {
        {9, uint64_t{INT64_MAX}, "2262-04-11T23:47:16.854775807Z"},
        {9, uint64_t{1} << 63, nullptr},
        {9, UINT64_MAX, nullptr},
        {0, 9223372036, "2262-04-11T23:47:16.000000000Z"},
        {0, 9223372037, nullptr},
        {0, uint64_t{1} << 62, nullptr},
        {0, UINT64_MAX, nullptr},
    };
    for (const auto& c : cases) {
        const std::string file = WriteText("stamp.pcapng", PcapngAtTicks(c.tsresol, c.ticks));
        const ToolRun run = RunTool("decode --csv '" + file + "'");
        const std::string label = std::to_string(c.tsresol) + "/" + std::to_string(c.ticks);
        if (c.utc != nullptr) {
            EXPECT_EQ(run.status, 0) << label << ": " << run.err;
            const auto lines = Lines(run.out);
            ASSERT_EQ(lines.size(), 2u) << label;
            EXPECT_EQ(lines[1].rfind(std::string("0.000000000,") + c.utc + ",1,", 0), 0u)
                << lines[1];
        } else {
            EXPECT_EQ(run.status, 2) << label;
            EXPECT_EQ(run.err, "orvane-tool decode: cannot read " + file +
                                   ": record 1 has a time stamp outside 1970-01-01 to "
                                   "2262-04-11 (a damaged capture?)\n")
                << label;
        }
    }
}

TEST(DecodeCapture, ChunksAndOtherLinkTypesAreRefused) {
    const std::string capture = WriteCapture("refused.pcap", Cut(Stream(5), {26}));
    std::string ethernet = ForeignPcap(Cut(Stream(5), {26}));
    ethernet[23] = 1;  // link type 1
    const std::pair<std::string, const char*> cases[] = {
        {"--chunk 5 '" + capture + "'", "--chunk is for raw input"},
        {"'" + WriteText("ethernet.pcap", ethernet) + "'", "link type 1, not 147"},
    };
    for (const auto& [args, message] : cases) {
        const ToolRun run = RunTool("decode " + args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
}

}  // namespace
