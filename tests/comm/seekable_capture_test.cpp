// The seekable capture reader over every form a dashboard capture comes in (the recorder's
// nanosecond pcap, other tools' microsecond pcap in the other byte order, pcapng with its time
// resolutions, offsets, foreign interfaces and simple packets), coming back to any record by
// its offset; what it refuses, and where damage ends the reading.
#include "platform/seekable_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_captures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What one record should read back as. The defaulted comparison lets a whole list of records be
// checked at once, and the time may be kNoTime for a packet that carries none.
struct Expected {
    Bytes bytes;
    int64_t unixTimeNs;
    bool operator==(const Expected&) const = default;
};

// Little- or big-endian fields, appended.
class Writer {
  public:
    // The byte order is fixed for the life of a writer, so a capture that mixes orders is put
    // together from blocks built by separate writers.
    explicit Writer(bool big) : m_big(big) {}
    Writer& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    // Each wider field is split into two halves of the next smaller size, and the order of the
    // halves decides the byte order. U32(0x1A2B3C4D) gives 1A 2B 3C 4D when big and 4D 3C 2B 1A
    // when little.
    Writer& U16(uint16_t v) {
        return m_big ? U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v))
                     : U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
    }
    Writer& U32(uint32_t v) {
        return m_big ? U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v))
                     : U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    Writer& U64(uint64_t v) {
        return m_big ? U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v))
                     : U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
    Writer& Raw(const Bytes& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Pads with zeros to a multiple of four, counted from the start of this writer's own bytes.
    // That matches the block's alignment because a body begins 8 bytes into its block.
    Writer& Pad() {
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

  private:
    bool m_big;
    Bytes m_bytes;
};

// pcapng blocks: the body goes between the type and length and the trailing length.
Bytes Block(bool big, uint32_t type, const Bytes& body) {
    // The 12 bytes are the type and the two copies of the length, 4 each. The body must come
    // already padded, since nothing here rounds it up.
    const auto length = static_cast<uint32_t>(body.size() + 12);
    Writer w(big);
    w.U32(type).U32(length).Raw(body).U32(length);
    return w.bytes();
}
Bytes SectionHeader(bool big) {
    Writer w(big);
    // The byte-order mark is written in the section's own order, which is how a reader learns it.
    // The block type below reads the same in both orders, so it can be recognised first. The
    // all-ones section length means the length is not given.
    w.U32(0x1A2B3C4D).U16(1).U16(0).U64(~uint64_t{0});
    return Block(big, 0x0A0D0D0A, w.bytes());
}
// A negative resolution leaves its option out, so the format's default of microseconds applies. A
// zero offset is left out likewise.
Bytes Interface(bool big, uint16_t linkType, int resolution = -1, int64_t offsetSeconds = 0) {
    Writer w(big);
    w.U16(linkType).U16(0).U32(0);
    // The option states its true length of 1 and is then padded: 8 bytes of fixed fields plus 5
    // make 13, filled up to 16. A value of 9 means units of 10^-9 s; with the top bit set the rest
    // is a power of two, so 0x80 | 10 means 1/1024 s.
    if (resolution >= 0) w.U16(9).U16(1).U8(static_cast<uint8_t>(resolution)).Pad();
    if (offsetSeconds != 0) w.U16(14).U16(8).U64(static_cast<uint64_t>(offsetSeconds));
    w.U16(0).U16(0);
    return Block(big, 1, w.bytes());
}
Bytes Enhanced(bool big, uint32_t interface, uint64_t ticks, const Bytes& data) {
    Writer w(big);
    // The high half of the time goes first in either byte order, so U64 would be wrong here: in
    // little-endian it puts the low half first.
    w.U32(interface).U32(static_cast<uint32_t>(ticks >> 32)).U32(static_cast<uint32_t>(ticks));
    // Both the captured and the original length count the data without its padding, so the reader
    // has to leave the padding out of the record.
    w.U32(static_cast<uint32_t>(data.size()))
        .U32(static_cast<uint32_t>(data.size()))
        .Raw(data)
        .Pad();
    return Block(big, 6, w.bytes());
}
// This block has no field for an interface or a time, which is why its record is expected with
// kNoTime.
Bytes Simple(bool big, const Bytes& data) {
    Writer w(big);
    w.U32(static_cast<uint32_t>(data.size())).Raw(data).Pad();
    return Block(big, 3, w.bytes());
}
Bytes PcapHeader(bool big, bool nano, uint32_t linkType, uint16_t version = 2) {
    Writer w(big);
    // The first field tells the reader two things: its byte order gives that of the file, and its
    // value says whether record fractions are nanoseconds or microseconds.
    w.U32(nano ? 0xA1B23C4D : 0xA1B2C3D4)
        .U16(version)
        .U16(4)
        .U32(0)
        .U32(0)
        .U32(65535)
        .U32(linkType);
    return w.bytes();
}
Bytes PcapRecord(bool big, uint32_t seconds, uint32_t fraction, const Bytes& data,
                 uint32_t count = UINT32_MAX) {
    Writer w(big);
    // By default the header tells the truth about the data. Another count makes it claim more or
    // fewer bytes than follow.
    const uint32_t n = count == UINT32_MAX ? static_cast<uint32_t>(data.size()) : count;
    w.U32(seconds).U32(fraction).U32(n).U32(n).Raw(data);
    return w.bytes();
}

std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = TestTempPath(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed back. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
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

}  // namespace
