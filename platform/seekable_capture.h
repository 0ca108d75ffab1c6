// A capture read record by record from any record's place: what a player needs to jump about
// in a recording. pcap and pcapng of link type 147 (LINKTYPE_USER0), as the recorder writes
// them (platform/capture_file.h) and as other tools do: either byte order, microsecond or
// nanosecond pcap times, pcapng's interface time resolutions and offsets, several sections.
// Each record comes with the byte offset of its header, to come back to later (Seek), also in
// another reader of the same file.
//
// The file is read through a window of a few hundred kilobytes with pread, never whole, so a
// capture of gigabytes costs no more memory than a small one. Everything read is checked
// against the file's size and the formats' limits: a damaged file reads up to its last good
// record and then says what is wrong in message(). The size is taken at Open; what a
// recorder appends later is not seen. Opening, reading and seeking cost time linear in the
// bytes passed over, however many sections and interfaces a pcapng holds; the memory kept is
// that of its interfaces (at most kMaxInterfaces), never of its sections.
//
// One thread at a time. Failures return false (or kError) with message() in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CaptureRecordAt {
    const uint8_t* bytes;    // valid until the next Read or Seek
    uint32_t count;          // bytes held in the file
    uint32_t originalCount;  // bytes the read returned; more than count when cut short
    int64_t unixTimeNs;      // wall clock, UTC; kNoTime for a record that has none
    uint64_t offset;         // where the record's header starts in the file
};
// pcapng's simple packet blocks carry no time: they happened after the record before them.
inline constexpr int64_t kNoTime = INT64_MIN;

class SeekableCapture {
  public:
    enum Next { kRecord, kEnd, kTruncated, kError, kWalked };
    // A record larger than this is damage (libpcap's limit for every link type).
    static constexpr uint32_t kMaxRecordBytes = 262144;
    // Interface descriptions a pcapng may hold in all, so a file of nothing else stays small.
    static constexpr std::size_t kMaxInterfaces = 65536;

    SeekableCapture() = default;
    ~SeekableCapture();
    SeekableCapture(const SeekableCapture&) = delete;
    SeekableCapture& operator=(const SeekableCapture&) = delete;

    // Opens `path` and reads its header. False with message() when the file cannot be read,
    // is anything but a regular file (a FIFO, a device, a folder: refused without waiting for
    // a writer or a line), is no capture, or is not of link type 147.
    bool Open(const std::string& path);
    // The next record; kEnd at the clean end, kTruncated when the file ends inside a record
    // (everything before it was whole), kError with message() on damage or a read error.
    Next Read(CaptureRecordAt& record);
    // The same, but kWalked once it has stepped over `walkBytes` of blocks that hold no record
    // of ours (sections, interfaces, other links' packets), to go on from there at the next
    // call: a pass over the file can show its progress through a stretch of nothing else.
    Next Read(CaptureRecordAt& record, uint64_t walkBytes);
    // From now on Read goes on at the record whose header starts at `offset`, as a Read of this
    // file reported it, in this reader or another. The pcapng sections and interfaces before
    // it that this reader has not read yet are walked over first, once, so that every record
    // is read in its own section's byte order and time resolution; damage met on the way is
    // what the next Read reports. False for an offset outside the file.
    bool Seek(uint64_t offset);

    uint64_t size() const { return m_size; }
    // Where the next Read starts.
    uint64_t position() const { return m_next; }
    const std::string& message() const { return m_message; }

  private:
    struct Interface {
        bool ours;  // link type 147
        uint32_t snapLength;
        // Ticks to nanoseconds: ticks * multiply / divide, or ticks >> shift scaled (binary
        // resolutions), plus the interface's offset in seconds.
        int64_t multiply = 1000;
        int64_t divide = 1;
        int binaryShift = -1;
        int64_t offsetNs = 0;
    };
    struct Section {
        uint64_t start;
        bool swapped;
        std::vector<Interface> interfaces;
    };
    static constexpr std::size_t kNoSection = SIZE_MAX;

    // Makes bytes [offset, offset + n) readable at the returned pointer; null when the file
    // ends before (m_message says so only for a read error).
    const uint8_t* Fetch(uint64_t offset, std::size_t n);
    uint16_t U16(const uint8_t* p) const;
    uint32_t U32(const uint8_t* p) const;
    bool OpenPcap(const uint8_t* header);
    bool OpenPcapng();
    Next ReadPcap(CaptureRecordAt& record);
    // Steps over blocks from m_next until a record of ours (into `record`; with null, records
    // are stepped over too) or until m_next reaches `until` (kWalked).
    Next ReadPcapng(CaptureRecordAt* record, uint64_t until);
    // Reads the section header at `offset`; false with m_message on damage.
    bool ReadSectionHeader(uint64_t offset, uint32_t& length);
    bool ReadInterface(uint64_t offset, const uint8_t* body, uint32_t bodyLength);
    // Reading goes on in the section starting at `start`: its byte order, and its interfaces.
    void EnterSection(uint64_t start, bool swapped);
    const Interface* FindInterface(uint32_t id) const;
    // The block before `next` is read.
    void Passed(uint64_t next);
    int64_t TicksToNs(const Interface& interface, uint64_t ticks) const;
    Next Damaged(const std::string& what);

    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_pcapng = false;
    bool m_swapped = false;  // pcap: the file's byte order is not ours
    bool m_nano = false;
    uint64_t m_next = 0;  // where the next Read starts
    // pcapng: the sections that describe interfaces, in file order. One without any holds no
    // record and is not kept, so a million empty sections cost nothing here.
    std::vector<Section> m_sections;
    std::size_t m_interfaces = 0;  // in all of them
    // The section m_next lies in: where it starts, and its entry (kNoSection: none kept).
    uint64_t m_sectionStart = 0;
    std::size_t m_section = kNoSection;
    // Every block before m_walked has been read once: the sections and interfaces there are
    // known. The last section header before it is where a walk further on starts.
    uint64_t m_walked = 0;
    uint64_t m_lastSectionStart = 0;
    bool m_lastSectionSwapped = false;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
    std::size_t m_windowBytes = 0;
    std::string m_message;
};
