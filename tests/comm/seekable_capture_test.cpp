// The seekable capture reader over every form a dashboard capture comes in (the recorder's
// nanosecond pcap, other tools' microsecond pcap in the other byte order, pcapng with its time
// resolutions, offsets, foreign interfaces and simple packets), coming back to any record by
// its offset, also from another reader and into later sections that differ; what it refuses
// (without waiting on a FIFO), where damage ends the reading, and crafted files opened as a
// recording opens.
#include "platform/seekable_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "comm/capture_index.h"
#include "tests/support/crafted_captures.h"
#include "tests/support/test_captures.h"

namespace {

using namespace crafted;

// What one record should read back as. The defaulted comparison lets a whole list of records be
// checked at once, and the time may be kNoTime for a packet that carries none.
struct Expected {
    Bytes bytes;
    int64_t unixTimeNs;
    bool operator==(const Expected&) const = default;
};

std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = TestTempPath(name);
    WriteBytes(path, bytes);
    return path;
}

// The three lengths 5, 2 and 7 differ and none is a multiple of four, so every pcapng packet made
// from them needs padding.
const Bytes kA = {0xFF, 0xFF, 1, 2, 3};
const Bytes kB = {4, 5};
const Bytes kC = {6, 7, 8, 9, 10, 11, 12};
// Seconds, held in 64 bits so that multiplying by 1'000'000'000 does not overflow; the value
// itself still fits the 32-bit seconds of a pcap record.
constexpr int64_t kT = 1'700'000'000;

TEST(SeekableCapture, ReadsEveryFormAndComesBackToAnyRecord) {
    struct Form {
        const char* name;
        Bytes file;
        std::vector<Expected> records;
    };
    const std::string ours = TestTempPath("ours.pcap");
    ASSERT_TRUE(WriteTestCapture(ours, {{kT * 1'000'000'000 + 1, kA},
                                        {kT * 1'000'000'000 + 2, kB},
                                        {kT * 1'000'000'000 + 3, kC}}));
    std::ifstream in(ours, std::ios::binary);
    const Bytes oursBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The expected times are worked out by hand: 5 microseconds become 5000 ns, the 10 s offset is
    // added to kT, and 512 ticks of 1/1024 s make 500'000'000 ns. The packet {9, 9, 9} on the link
    // type 1 interface and the 0x0BAD block must yield no record. In the last form interface 0
    // means a different interface in each section, with its own byte order, resolution and offset.
    const std::vector<Form> forms = {
        {"the recorder's nanosecond pcap",
         oursBytes,
         {{kA, kT * 1'000'000'000 + 1},
          {kB, kT * 1'000'000'000 + 2},
          {kC, kT * 1'000'000'000 + 3}}},
        {"big-endian microsecond pcap",
         Cat({PcapHeader(true, false, 147), PcapRecord(true, kT, 5, kA),
              PcapRecord(true, kT, 6, kB), PcapRecord(true, kT + 1, 999'999, kC)}),
         {{kA, kT * 1'000'000'000 + 5000},
          {kB, kT * 1'000'000'000 + 6000},
          {kC, (kT + 1) * 1'000'000'000 + 999'999'000}}},
        {"pcapng in nanoseconds, with a foreign interface, a simple packet and a stray block",
         Cat({SectionHeader(false), Interface(false, 147, 9), Interface(false, 1),
              Enhanced(false, 0, uint64_t(kT) * 1'000'000'000 + 7, kA),
              Enhanced(false, 1, 1, {9, 9, 9}), Block(false, 0x0BAD, {1, 2, 3, 4}),
              Simple(false, kB), Enhanced(false, 0, uint64_t(kT) * 1'000'000'000 + 9, kC)}),
         {{kA, kT * 1'000'000'000 + 7}, {kB, kNoTime}, {kC, kT * 1'000'000'000 + 9}}},
        {"big-endian pcapng in microseconds, 10 s offset, two sections",
         Cat({SectionHeader(true), Interface(true, 147, -1, 10),
              Enhanced(true, 0, uint64_t(kT) * 1'000'000, kA), SectionHeader(false),
              Interface(false, 147, 0x80 | 10), Enhanced(false, 0, uint64_t(kT) << 10, kB),
              Enhanced(false, 0, (uint64_t(kT) << 10) + 512, kC)}),
         {{kA, (kT + 10) * 1'000'000'000},
          {kB, kT * 1'000'000'000},
          {kC, kT * 1'000'000'000 + 500'000'000}}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = WriteFile("form.cap", form.file);
        SeekableCapture capture;
        ASSERT_TRUE(capture.Open(path)) << capture.message();
        std::vector<Expected> records;
        std::vector<uint64_t> offsets;
        CaptureRecordAt record;
        SeekableCapture::Next next;
        while ((next = capture.Read(record)) == SeekableCapture::kRecord) {
            // The bytes are copied out at once, so the comparison does not depend on record.bytes
            // outliving the next Read.
            records.push_back(
                {Bytes(record.bytes, record.bytes + record.count), record.unixTimeNs});
            offsets.push_back(record.offset);
        }
        // The loop stops on anything but a record, so this tells a proper end from truncation or
        // damage.
        EXPECT_EQ(next, SeekableCapture::kEnd) << capture.message();
        EXPECT_EQ(records, form.records);
        // Back to each record, last first, through every section.
        for (std::size_t i = offsets.size(); i-- > 0;) {
            // The first Seek comes after the end was reported, so reaching the end must not be
            // final. In the two-section form, going backwards also means returning to the first
            // section's byte order and time units.
            ASSERT_TRUE(capture.Seek(offsets[i]));
            ASSERT_EQ(capture.Read(record), SeekableCapture::kRecord) << i;
            EXPECT_EQ(
                (Expected{Bytes(record.bytes, record.bytes + record.count), record.unixTimeNs}),
                form.records[i])
                << i;
        }
    }
}

TEST(SeekableCapture, RefusesWhatIsNoDashboardCapture) {
    // Each case pairs a path with a piece of the message expected for it. The files are written
    // while this array is built, except the missing one and the folder.
    const std::pair<std::string, std::string> cases[] = {
        {TestTempPath("missing.pcap"), "No such file or directory"},
        {TestTempFolder(), "not a regular file"},
        {WriteFile("empty", {}), "too short"},
        {WriteFile("text", {'h', 'e', 'l', 'l', 'o', '\n'}), "no capture"},
        {WriteFile("ethernet.pcap", PcapHeader(false, true, 1)), "link type 1, not 147"},
        {WriteFile("version.pcap", PcapHeader(false, true, 147, 3)), "pcap version 3"},
        {WriteFile("ethernet.pcapng", Cat({SectionHeader(false), Interface(false, 1)})),
         "link type 1, not 147"},
        {WriteFile("nomark.pcapng", Bytes{0x0A, 0x0D, 0x0D, 0x0A, 28, 0, 0, 0, 1, 2, 3,  4, 1, 0,
                                          0,    0,    0,    0,    0,  0, 0, 0, 0, 0, 28, 0, 0, 0}),
         "no byte-order mark"},
    };
    for (const auto& [path, says] : cases) {
        SeekableCapture capture;
        EXPECT_FALSE(capture.Open(path)) << path;
        // Only a part of the message is looked for, so its other wording may change freely.
        EXPECT_NE(capture.message().find(says), std::string::npos)
            << path << ": " << capture.message();
    }
}

TEST(SeekableCapture, DamageEndsTheReadingAfterTheLastGoodRecord) {
    const Bytes good = Cat(
        {PcapHeader(false, true, 147), PcapRecord(false, kT, 1, kA), PcapRecord(false, kT, 2, kB)});
    Bytes cut = Cat({good, PcapRecord(false, kT, 3, kC)});
    // Leaves 5 of the last record's 7 bytes, with its header whole.
    cut.resize(cut.size() - 2);
    Bytes headerCut = Cat({good, PcapRecord(false, kT, 3, kC)});
    // Leaves 9 of the 16 bytes of the third record's header, so not even its length can be read in
    // full.
    headerCut.resize(good.size() + 9);
    struct Case {
        const char* name;
        Bytes file;
        SeekableCapture::Next end;
        const char* says;
    };
    // A file that merely stops early ends as truncated, while contents that cannot be right end as
    // an error: a count of 300'000, a block length of 13, which is no multiple of four, or
    // interface 5 where only interface 0 was described.
    const Case cases[] = {
        {"cut inside a record's bytes", cut, SeekableCapture::kTruncated, ""},
        {"cut inside a record's header", headerCut, SeekableCapture::kTruncated, ""},
        {"a record larger than any", Cat({good, PcapRecord(false, kT, 3, kC, 300'000)}),
         SeekableCapture::kError, "damaged"},
        {"a pcapng block of a length no block has",
         Cat({SectionHeader(false), Interface(false, 147, 9), Enhanced(false, 0, 1, kA),
              Enhanced(false, 0, 2, kB), Bytes{6, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
         SeekableCapture::kError, "damaged"},
        {"a pcapng packet of an interface never described",
         Cat({SectionHeader(false), Interface(false, 147, 9), Enhanced(false, 0, 1, kA),
              Enhanced(false, 0, 2, kB), Enhanced(false, 5, 3, kC)}),
         SeekableCapture::kError, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekableCapture capture;
        // Opening must succeed, since the start of each file is intact and the damage lies behind
        // two good records.
        ASSERT_TRUE(capture.Open(WriteFile("damaged.cap", c.file))) << capture.message();
        CaptureRecordAt record;
        int records = 0;
        SeekableCapture::Next next;
        while ((next = capture.Read(record)) == SeekableCapture::kRecord) ++records;
        // The same count holds for every case: the damage neither costs the records before it nor
        // lets a third one through.
        EXPECT_EQ(records, 2);
        EXPECT_EQ(next, c.end);
        EXPECT_NE(capture.message().find(c.says), std::string::npos) << capture.message();
    }
}

// Every path that opens a recording comes here: what is not a regular file is refused at
// once, also a FIFO that no program writes (an open would wait for a writer for ever).
TEST(SeekableCapture, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string folder = TestTempFolder();
    const std::string fifo = folder + "/x.pcap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = folder + "/link.pcap";
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string linkToFolder = folder + "/folder.pcap";
    ASSERT_EQ(::symlink(folder.c_str(), linkToFolder.c_str()), 0);
    for (const std::string& path :
         {fifo, linkToFifo, folder, linkToFolder, std::string("/dev/null")}) {
        auto opened = std::async(std::launch::async, [path] {
            SeekableCapture capture;
            return capture.Open(path) ? std::string("opened") : capture.message();
        });
        const bool returned =
            opened.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(returned) << path << " held the open";
        if (!returned) {
            // A writer lets the stuck open return, so the test fails rather than hangs.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            if (writer >= 0) ::close(writer);
        }
        EXPECT_EQ(opened.get(), "it is not a regular file") << path;
    }
}

// Later sections in another byte order or time resolution, in a file larger than the read
// window: a reader that has read nothing yet (the player's, the export's) comes straight to
// a record of a later section and reads it as the pass over the whole file did.
TEST(SeekableCapture, ASeekIntoALaterSectionReadsItInItsOwnOrderAndResolution) {
    struct Section {
        bool big;
        int resolution;  // as if_tsresol: -1 microseconds, 9 nanoseconds
    };
    const struct {
        const char* name;
        std::vector<Section> sections;
    } files[] = {
        {"a big-endian second section", {{false, -1}, {true, -1}}},
        {"a second section in nanoseconds", {{false, -1}, {false, 9}}},
        {"big-endian nanoseconds between little-endian microseconds",
         {{false, -1}, {true, 9}, {false, -1}}},
    };
    constexpr int kPerSection = 1500;  // of 232 bytes: every file is larger than 512 KiB
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        Bytes bytes;
        std::vector<Expected> records;
        for (std::size_t s = 0; s < file.sections.size(); ++s) {
            const Section& section = file.sections[s];
            Append(bytes, SectionHeader(section.big));
            Append(bytes, Interface(section.big, 147, section.resolution));
            const uint64_t ticksPerMs = section.resolution == 9 ? 1'000'000 : 1'000;
            for (int i = 0; i < kPerSection; ++i) {
                const uint64_t ms = uint64_t(kT) * 1000 + s * 10'000 + uint64_t(i);
                Bytes data(200, static_cast<uint8_t>(s));
                std::memcpy(data.data(), &i, sizeof i);
                Append(bytes, Enhanced(section.big, 0, ms * ticksPerMs, data));
                records.push_back({data, static_cast<int64_t>(ms) * 1'000'000});
            }
        }
        ASSERT_GT(bytes.size(), std::size_t{512} << 10);
        const std::string path = WriteFile("sections.pcapng", bytes);
        SeekableCapture whole;
        ASSERT_TRUE(whole.Open(path)) << whole.message();
        std::vector<uint64_t> offsets;
        CaptureRecordAt record;
        while (whole.Read(record) == SeekableCapture::kRecord) offsets.push_back(record.offset);
        ASSERT_EQ(offsets.size(), records.size()) << whole.message();

        const auto seekAndRead = [&](SeekableCapture& capture, std::size_t i) {
            if (!capture.Seek(offsets[i])) return std::string("no seek");
            if (capture.Read(record) != SeekableCapture::kRecord) return capture.message();
            const Expected got{Bytes(record.bytes, record.bytes + record.count), record.unixTimeNs};
            return got == records[i] ? std::string() : "another record or time";
        };
        // A fresh reader for each first landing, then one that goes on jumping about.
        for (std::size_t i : {records.size() - 1, std::size_t{kPerSection}, std::size_t{7}}) {
            SeekableCapture fresh;
            ASSERT_TRUE(fresh.Open(path));
            EXPECT_EQ(seekAndRead(fresh, i), "") << "record " << i;
        }
        SeekableCapture jumping;
        ASSERT_TRUE(jumping.Open(path));
        for (std::size_t i = 0; i < records.size(); i += 41) {
            const std::size_t at = i * 7919 % records.size();
            ASSERT_EQ(seekAndRead(jumping, at), "") << "record " << at;
        }
    }
}

// Files made to cost a reader (bench_playback shows what they cost): hundreds of thousands of
// sections or tens of thousands of interfaces open, with progress and a chance to cancel all
// through the stretch without records; a limit, where one is met, is named in the refusal.
TEST(SeekableCapture, CraftedFilesOpenAsARecordingOrAreRefusedInWords) {
    const Bytes data = {0xFF, 0xFF, 1, 2, 3, 4};
    const Bytes bomb = SectionBomb(300'000, 100, data, uint64_t(kT) * 1'000'000'000);
    const std::size_t interfaceBytes = Interface(false, 147, 9).size();
    const struct {
        const char* name;
        Bytes file;
        uint64_t records;  // 0: refused
        std::string error;
    } cases[] = {
        {"300,000 empty sections before the packets", bomb, 100, ""},
        {"65,536 interfaces, a packet of the last", InterfaceBomb(65'536, data), 1, ""},
        {"65,537 interfaces", InterfaceBomb(65'537, data), 0,
         "the interface description at byte " + std::to_string(28 + 65'536 * interfaceBytes) +
             " is one too many: a capture may describe at most 65536 interfaces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile("crafted.pcapng", c.file);
        SeekableCapture capture;
        ASSERT_TRUE(capture.Open(path)) << capture.message();
        CaptureIndex index;
        std::string error;
        EXPECT_EQ(index.Build(capture, {}, error), c.records > 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(index.records(), c.records);
    }

    // The box of the section bomb moves, and Cancel works, before the first record is read.
    const std::string path = WriteFile("bomb.pcapng", bomb);
    const double firstRecord = 1 - 100.0 * Enhanced(false, 0, 0, data).size() / bomb.size();
    std::vector<double> shown;
    SeekableCapture capture;
    ASSERT_TRUE(capture.Open(path));
    CaptureIndex index;
    std::string error;
    EXPECT_FALSE(index.Build(
        capture, [&](double done) { return shown.push_back(done), false; }, error));
    EXPECT_EQ(error, "opening was cancelled");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LT(shown[0], firstRecord);
    EXPECT_GT(shown[0], 0.0);
}

}  // namespace
