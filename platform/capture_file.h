// Capture files of the serial stream: pcap, written and read with libpcap, so every pcap tool
// opens them. Link type LINKTYPE_USER0 (147); one record per read from the port, holding the
// bytes exactly as the read returned them; timestamps are the wall clock (UTC) when the read
// returned, in nanoseconds. Records are appended one after another, so a file cut short (a
// crash, a full disk) keeps every record before the last.
//
// Each object belongs to one thread at a time. Failures return false with the errno value or
// a message kept for the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct pcap;
struct pcap_dumper;

inline constexpr int kCaptureLinkType = 147;  // LINKTYPE_USER0
inline constexpr uint32_t kCaptureSnapLength = 65535;

// True when the first four bytes of a file are a pcap or pcapng magic number.
bool IsCaptureMagic(const uint8_t* first, std::size_t size);

class CaptureWriter {
  public:
    // What the path may name. A file a window offers to write must be a regular one: a FIFO
    // nobody reads would block the open, a device is no place for a capture. A tool may write
    // into a pipe (another program reading the capture live).
    enum class Target : uint8_t { kAnyFile, kRegularFile };

    CaptureWriter() = default;
    ~CaptureWriter();  // closes the file, ignoring errors; Close reports them
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Creates or truncates `path` (mode 0644 less the umask) and writes the file header;
    // "-" is standard output. False with `error` set when the file cannot be written; with
    // kRegularFile the open never blocks and anything but a regular file fails with EINVAL.
    bool Open(const std::string& path, int& error, Target target = Target::kAnyFile);
    // Appends one record to the write buffer.
    void Write(const uint8_t* bytes, uint32_t count, int64_t unixTimeNs);
    // Hands the buffered records to the system; false with `error` when a write failed, or
    // ENOENT once the file has no name any more (removed, or its folder removed).
    bool Flush(int& error);
    // Flushes and closes; false with `error` when anything written was lost.
    bool Close(int& error);
    bool isOpen() const { return m_dumper != nullptr; }

  private:
    pcap* m_pcap = nullptr;
    pcap_dumper* m_dumper = nullptr;
    FILE* m_file = nullptr;
    // The first failed write's errno: stdio writes a full buffer inside Write, and a later
    // Flush no longer knows why it failed.
    int m_writeError = 0;
};

struct CaptureRecord {
    const uint8_t* bytes;    // valid until the next call of Next
    uint32_t count;          // bytes held in the file
    uint32_t originalCount;  // bytes the read returned; more than count when cut short
    int64_t unixTimeNs;      // never negative, so two records' difference always fits
};

class CaptureReader {
  public:
    enum Next { kRecord, kEnd, kTruncated, kError };

    CaptureReader() = default;
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // Reads a capture from `in` (not closed here; it must outlive the reader) whose first
    // `size` bytes the caller has already taken out of the stream to look at. False with
    // message() set when it is no pcap file or not of link type 147. The records are read one
    // at a time as they are asked for, so a capture of any size takes little memory, and a
    // record from a pipe is had as soon as it has arrived. `in` is read through its
    // descriptor where it has one, so it must hold no bytes in its own buffer: take the first
    // bytes out with read(), not with stdio.
    bool Open(FILE* in, const uint8_t* alreadyRead, std::size_t size);
    // Opens the file at `path` ("-": standard input) and reads it as above.
    bool Open(const std::string& path);

    // The next record; kEnd at the clean end, kTruncated when the file ends inside a record
    // (everything before it was whole), kError with message() on a read error or a time
    // stamp that a nanosecond count from 1970 cannot hold (before 1970, after 2262-04-11).
    Next Read(CaptureRecord& record);
    // Starts again at the first record, reading the input afresh from its start (for a
    // replay in a loop). False with message() when the input cannot go back (a pipe).
    bool Rewind();
    const std::string& message() const { return m_message; }

  private:
    pcap* m_pcap = nullptr;
    FILE* m_input = nullptr;       // what Open read from
    FILE* m_ownedInput = nullptr;  // opened by Open(path)
    uint64_t m_index = 0;          // records read so far
    std::string m_message;
};
