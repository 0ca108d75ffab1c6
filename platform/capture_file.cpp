#include "platform/capture_file.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// The stream libpcap reads when the caller has already taken the first bytes out of `in`
// (standard input cannot be rewound): those bytes first, then the rest of `in`.
struct PrefixedInput {
    FILE* in;
    int fd;  // `in`'s descriptor, or -1 for a stream without one
    uint8_t prefix[8];
    std::size_t size;
    std::size_t used;
};

ssize_t ReadPrefixed(void* cookie, char* buffer, std::size_t size) {
    auto* input = static_cast<PrefixedInput*>(cookie);
    if (input->used < input->size) {
        const std::size_t n = std::min(size, input->size - input->used);
        std::memcpy(buffer, input->prefix + input->used, n);
        input->used += n;
        return static_cast<ssize_t>(n);
    }
    if (input->fd < 0) {
        const std::size_t n = std::fread(buffer, 1, size, input->in);
        return n == 0 && std::ferror(input->in) ? -1 : static_cast<ssize_t>(n);
    }
    // One read() gives what a pipe holds now, where fread would wait for a whole buffer: a
    // record that has arrived is handed on while the writer is still writing the next.
    for (;;) {
        const ssize_t n = ::read(input->fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int ClosePrefixed(void* cookie) {
    delete static_cast<PrefixedInput*>(cookie);  // `in` belongs to the caller
    return 0;
}

// Closes `fd` and returns -1 with errno set to `error`.
int CloseFailed(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

// Opens `path` for a new capture; with `regularOnly`, without blocking and refusing anything
// but a regular file. Returns the descriptor, or -1 with errno set.
int OpenCaptureFile(const std::string& path, bool regularOnly) {
    if (path == "-") {
        if (!regularOnly) return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        errno = EINVAL;
        return -1;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    if (!regularOnly) return ::open(path.c_str(), flags | O_TRUNC, 0644);
    // Truncated only once it is known to be a regular file.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return CloseFailed(fd, errno);
    if (!S_ISREG(st.st_mode)) return CloseFailed(fd, EINVAL);
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) return CloseFailed(fd, errno);
    return fd;
}

}  // namespace

bool IsCaptureMagic(const uint8_t* first, std::size_t size) {
    if (size < 4) return false;
    const uint32_t magic =
        uint32_t{first[0]} << 24 | uint32_t{first[1]} << 16 | uint32_t{first[2]} << 8 | first[3];
    switch (magic) {
        case 0xA1B2C3D4:  // microseconds, either byte order
        case 0xD4C3B2A1:
        case 0xA1B23C4D:  // nanoseconds, either byte order
        case 0x4D3CB2A1:
        case 0x0A0D0D0A:  // pcapng section header
            return true;
        default:
            return false;
    }
}

CaptureWriter::~CaptureWriter() {
    int ignored = 0;
    Close(ignored);
}

bool CaptureWriter::Open(const std::string& path, int& error, Target target) {
    const int fd = OpenCaptureFile(path, target == Target::kRegularFile);
    if (fd < 0) {
        error = errno;
        return false;
    }
    m_writeError = 0;
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        error = errno;
        ::close(fd);
        return false;
    }
    m_pcap = pcap_open_dead_with_tstamp_precision(kCaptureLinkType, kCaptureSnapLength,
                                                  PCAP_TSTAMP_PRECISION_NANO);
    if (m_pcap != nullptr) m_dumper = pcap_dump_fopen(m_pcap, m_file);
    if (m_dumper == nullptr) {
        error = errno != 0 ? errno : ENOMEM;
        std::fclose(m_file);
        m_file = nullptr;
        if (m_pcap != nullptr) pcap_close(m_pcap);
        m_pcap = nullptr;
        return false;
    }
    // The header goes out now, so a file that cannot be written fails here and not later.
    return Flush(error);
}

void CaptureWriter::Write(const uint8_t* bytes, uint32_t count, int64_t unixTimeNs) {
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(unixTimeNs / kNsPerSecond);
    // With nanosecond precision libpcap writes this field as nanoseconds.
    header.ts.tv_usec = static_cast<suseconds_t>(unixTimeNs % kNsPerSecond);
    header.caplen = count;
    header.len = count;
    errno = 0;
    pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, bytes);
    if (m_writeError == 0 && std::ferror(m_file)) m_writeError = errno != 0 ? errno : EIO;
}

bool CaptureWriter::Flush(int& error) {
    if (m_dumper == nullptr) return true;
    errno = 0;
    // pcap_dump ignores write errors; the stream keeps them for this check.
    if (pcap_dump_flush(m_dumper) != 0 || std::ferror(m_file)) {
        error = m_writeError != 0 ? m_writeError : errno != 0 ? errno : EIO;
        return false;
    }
    // Writes into a file whose name is gone (its folder removed, or the file itself) succeed
    // and reach nobody: a recording that can no longer be found has failed.
    struct stat st;
    if (::fstat(::fileno(m_file), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        error = ENOENT;
        return false;
    }
    return true;
}

bool CaptureWriter::Close(int& error) {
    if (m_dumper == nullptr) return true;
    bool ok = Flush(error);
    // pcap_dump_close cannot report fclose's result, so the descriptor is closed here.
    const int fd = ::dup(::fileno(m_file));
    pcap_dump_close(m_dumper);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    pcap_close(m_pcap);
    m_dumper = nullptr;
    m_pcap = nullptr;
    m_file = nullptr;
    return ok;
}

CaptureReader::~CaptureReader() {
    if (m_pcap != nullptr) pcap_close(m_pcap);
    if (m_ownedInput != nullptr && m_ownedInput != stdin) std::fclose(m_ownedInput);
}

bool CaptureReader::Open(FILE* in, const uint8_t* alreadyRead, std::size_t size) {
    if (m_pcap != nullptr) pcap_close(m_pcap);
    m_pcap = nullptr;
    m_input = in;
    m_index = 0;
    // libpcap closes the stream it reads, so it gets its own, in front of `in`.
    auto* input =
        new PrefixedInput{in, ::fileno(in), {}, std::min(size, sizeof PrefixedInput::prefix), 0};
    if (input->size > 0) std::memcpy(input->prefix, alreadyRead, input->size);
    FILE* stream = ::fopencookie(
        input, "rb", cookie_io_functions_t{&ReadPrefixed, nullptr, nullptr, &ClosePrefixed});
    if (stream == nullptr) {
        delete input;
        m_message = std::strerror(errno);
        return false;
    }
    char errorText[PCAP_ERRBUF_SIZE] = "";
    m_pcap =
        pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_NANO, errorText);
    if (m_pcap == nullptr) {
        std::fclose(stream);
        m_message = errorText;
        return false;
    }
    if (pcap_datalink(m_pcap) != kCaptureLinkType) {
        m_message = "link type " + std::to_string(pcap_datalink(m_pcap)) +
                    ", not 147 (USER0) of a dashboard capture";
        return false;
    }
    return true;
}

bool CaptureReader::Open(const std::string& path) {
    m_ownedInput = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (m_ownedInput == nullptr) {
        m_message = std::strerror(errno);
        return false;
    }
    return Open(m_ownedInput, nullptr, 0);
}

bool CaptureReader::Rewind() {
    if (m_input == nullptr) {
        m_message = "no capture is open";
        return false;
    }
    // The bytes Open was handed were the input's first ones, so reading from the start sees
    // them again.
    const int fd = ::fileno(m_input);
    if (fd >= 0 ? ::lseek(fd, 0, SEEK_SET) != 0 : std::fseek(m_input, 0, SEEK_SET) != 0) {
        m_message = std::strerror(errno);
        return false;
    }
    return Open(m_input, nullptr, 0);
}

CaptureReader::Next CaptureReader::Read(CaptureRecord& record) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    if (m_pcap == nullptr) return kError;
    const int result = pcap_next_ex(m_pcap, &header, &data);
    if (result == PCAP_ERROR_BREAK) return kEnd;
    if (result != 1) {
        m_message = pcap_geterr(m_pcap);
        return m_message.find("truncated") != std::string::npos ? kTruncated : kError;
    }
    ++m_index;
    // pcapng time stamps are 64-bit counts of the interface's unit (if_tsresol, down to
    // whole seconds) plus an offset, which libpcap hands over as seconds and nanoseconds:
    // a damaged or hostile file can give any seconds, also negative ones. Only those that a
    // 64-bit nanosecond count from 1970 holds are taken; the rest would wrap into other dates.
    const int64_t seconds = header->ts.tv_sec;
    const int64_t nanoseconds = header->ts.tv_usec;
    if (seconds < 0 || nanoseconds < 0 || seconds > (INT64_MAX - nanoseconds) / kNsPerSecond) {
        m_message = "record " + std::to_string(m_index) +
                    " has a time stamp outside 1970-01-01 to 2262-04-11 (a damaged capture?)";
        return kError;
    }
    record.bytes = data;
    record.count = header->caplen;
    record.originalCount = header->len;
    record.unixTimeNs = seconds * kNsPerSecond + nanoseconds;
    return kRecord;
}
