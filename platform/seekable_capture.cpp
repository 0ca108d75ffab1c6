#include "platform/seekable_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int kLinkTypeUser0 = 147;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// The window the file is read through; a record never needs more than kMaxRecordBytes and
// its header, which fit.
constexpr std::size_t kWindowBytes = std::size_t{512} << 10;
// pcapng blocks: a packet block may carry a record and its options; anything else we read
// (section and interface headers) is small. Larger ones are damage, not a reason to read.
constexpr uint32_t kMaxBlockBytes = 16u << 20;
constexpr uint32_t kMaxHeaderBlockBytes = 64u << 10;

// The bytes 0A 0D 0D 0A read the same in both byte orders, so this type can be recognised before
// the section's order is known.
constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceBlock = 1;
constexpr uint32_t kObsoletePacketBlock = 2;
constexpr uint32_t kSimplePacketBlock = 3;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionTimeResolution = 9;
constexpr uint16_t kOptionTimeOffset = 14;

// Reads in the machine's own order, for the values that decide m_swapped. memcpy because a field
// in the window need not be aligned.
uint32_t Raw32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int64_t Clamp(__int128 value) {
    if (value > INT64_MAX) return INT64_MAX;
    if (value < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// The callers pass 0 to 9, so the result stays within 1'000'000'000.
int64_t Pow10(int exponent) {
    int64_t value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

std::string At(uint64_t offset) { return " at byte " + std::to_string(offset); }

}  // namespace

SeekableCapture::~SeekableCapture() {
    if (m_fd >= 0) ::close(m_fd);
}

uint16_t SeekableCapture::U16(const uint8_t* p) const {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    // The shift works on an int, and the cast drops what rises above 16 bits: 0x1234 becomes
    // 0x123412, then 0x3412.
    return m_swapped ? static_cast<uint16_t>(v << 8 | v >> 8) : v;
}

uint32_t SeekableCapture::U32(const uint8_t* p) const {
    const uint32_t v = Raw32(p);
    return m_swapped ? __builtin_bswap32(v) : v;
}

const uint8_t* SeekableCapture::Fetch(uint64_t offset, std::size_t n) {
    // Compares n with what is left instead of adding it to offset, so a huge value cannot wrap
    // around. This case leaves m_message untouched, and the callers rely on that to tell a file's
    // end from a read error.
    if (offset > m_size || n > m_size - offset) return nullptr;
    if (offset >= m_windowStart && offset + n <= m_windowStart + m_windowBytes)
        return m_window.data() + (offset - m_windowStart);
    // Reads ahead by a full window, or by n if that is more, but not past the file's end: 100
    // bytes before the end, want is 100.
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(std::max(n, kWindowBytes), m_size - offset));
    if (m_window.size() < want) m_window.resize(want);
    std::size_t got = 0;
    int error = 0;
    while (got < want) {
        const ssize_t r =
            ::pread(m_fd, m_window.data() + got, want - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) error = errno;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    m_windowStart = offset;
    m_windowBytes = got;
    // A short read is good enough as long as the n bytes asked for arrived; the window is then
    // just shorter.
    if (got < n) {
        // The file shrank since it was opened, or the disk failed: the bytes are not there.
        m_message = error != 0 ? std::strerror(error) : "the file shrank while it was read";
        // An empty window makes the next call go to the disk again.
        m_windowBytes = 0;
        return nullptr;
    }
    return m_window.data();
}

bool SeekableCapture::Open(const std::string& path) {
    // O_NONBLOCK: a FIFO without a writer, or a line waiting for its carrier, would hold the
    // open for ever; what is not a regular file is refused right after. Reads of a regular
    // file never wait on it anyway.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_message = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        m_message = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_message = "it is not a regular file";
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    const uint8_t* magic = Fetch(0, 4);
    if (magic == nullptr) {
        m_message = "it is no capture (pcap or pcapng): it is too short";
        return false;
    }
    if (Raw32(magic) == kSectionHeader) return OpenPcapng();
    const uint8_t* header = Fetch(0, 24);
    if (header == nullptr) {
        m_message = "it is no capture (pcap or pcapng)";
        return false;
    }
    return OpenPcap(header);
}

bool SeekableCapture::OpenPcap(const uint8_t* header) {
    // The magic number is compared in the machine's order. A match as written means the file
    // shares that order, a reversed match means every later field is swapped. The 3C4D pair counts
    // fractions in nanoseconds instead of microseconds.
    switch (Raw32(header)) {
        case 0xA1B2C3D4:
            break;
        case 0xD4C3B2A1:
            m_swapped = true;
            break;
        case 0xA1B23C4D:
            m_nano = true;
            break;
        case 0x4D3CB2A1:
            m_nano = true;
            m_swapped = true;
            break;
        default:
            m_message = "it is no capture (pcap or pcapng)";
            return false;
    }
    // Needs m_swapped from the switch above. The major version alone is checked.
    if (U16(header + 4) != 2) {
        m_message = "pcap version " + std::to_string(U16(header + 4)) + " is not known";
        return false;
    }
    // The link type is taken from the low 26 bits; flags above them are ignored, so 0x04000093
    // still gives 147.
    const uint32_t linkType = U32(header + 20) & 0x03FFFFFF;
    if (linkType != kLinkTypeUser0) {
        m_message =
            "link type " + std::to_string(linkType) + ", not 147 (USER0) of a dashboard capture";
        return false;
    }
    m_next = 24;
    return true;
}

bool SeekableCapture::ReadSectionHeader(uint64_t offset, uint32_t& length) {
    const uint8_t* h = Fetch(offset, 28);
    if (h == nullptr) {
        m_message = "the section header" + At(offset) + " is cut short";
        return false;
    }
    const uint32_t order = Raw32(h + 8);
    bool swapped = false;
    if (order == __builtin_bswap32(kByteOrderMagic)) {
        swapped = true;
    } else if (order != kByteOrderMagic) {
        m_message = "the section header" + At(offset) + " has no byte-order mark";
        return false;
    }
    EnterSection(offset, swapped);
    length = U32(h + 4);
    if (length < 28 || length % 4 != 0 || length > kMaxHeaderBlockBytes ||
        offset + length > m_size) {
        m_message = "the section header" + At(offset) + " is damaged";
        return false;
    }
    if (U16(h + 12) != 1) {
        m_message = "pcapng version " + std::to_string(U16(h + 12)) + " is not known";
        return false;
    }
    if (offset >= m_walked) {
        m_lastSectionStart = offset;
        m_lastSectionSwapped = swapped;
    }
    return true;
}

void SeekableCapture::EnterSection(uint64_t start, bool swapped) {
    m_sectionStart = start;
    m_swapped = swapped;
    const auto kept = std::lower_bound(m_sections.begin(), m_sections.end(), start,
                                       [](const Section& s, uint64_t at) { return s.start < at; });
    m_section = kept != m_sections.end() && kept->start == start
                    ? static_cast<std::size_t>(kept - m_sections.begin())
                    : kNoSection;
}

const SeekableCapture::Interface* SeekableCapture::FindInterface(uint32_t id) const {
    if (m_section == kNoSection) return nullptr;
    const std::vector<Interface>& interfaces = m_sections[m_section].interfaces;
    return id < interfaces.size() ? &interfaces[id] : nullptr;
}

void SeekableCapture::Passed(uint64_t next) {
    m_next = next;
    m_walked = std::max(m_walked, next);
}

bool SeekableCapture::ReadInterface(uint64_t offset, const uint8_t* body, uint32_t bodyLength) {
    if (offset < m_walked) return true;  // taken in by the pass that first came this far
    if (bodyLength < 8) {
        m_message = "the interface description" + At(offset) + " is damaged";
        return false;
    }
    if (m_interfaces >= kMaxInterfaces) {
        m_message = "the interface description" + At(offset) + " is one too many: a capture " +
                    "may describe at most " + std::to_string(kMaxInterfaces) + " interfaces";
        return false;
    }
    Interface interface { U16(body) == kLinkTypeUser0, U32(body + 4) };
    for (uint32_t at = 8; at + 4 <= bodyLength;) {
        const uint16_t code = U16(body + at);
        const uint16_t length = U16(body + at + 2);
        const uint8_t* value = body + at + 4;
        if (code == kOptionEnd) break;
        if (at + 4 + length > bodyLength) {
            m_message = "an option of the interface description" + At(offset) + " is damaged";
            return false;
        }
        if (code == kOptionTimeResolution && length >= 1) {
            const int v = value[0] & 0x7F;
            if ((value[0] & 0x80) != 0 && v <= 63) {
                interface.binaryShift = v;
            } else if (v <= 9) {
                interface.multiply = Pow10(9 - v);
                interface.divide = 1;
            } else if (v <= 18) {
                interface.multiply = 1;
                interface.divide = Pow10(v - 9);
            } else {
                m_message = "the time resolution" + At(offset) + " is out of range";
                return false;
            }
        } else if (code == kOptionTimeOffset && length == 8) {
            // One 64-bit value in the section's byte order.
            const uint64_t seconds = m_swapped ? uint64_t{U32(value)} << 32 | U32(value + 4)
                                               : uint64_t{U32(value + 4)} << 32 | U32(value);
            interface.offsetNs = Clamp(__int128{static_cast<int64_t>(seconds)} * kNsPerSecond);
        }
        at += 4 + ((length + 3u) & ~3u);
    }
    if (m_section == kNoSection) {
        m_sections.push_back(Section{m_sectionStart, m_swapped, {}});
        m_section = m_sections.size() - 1;
    }
    m_sections[m_section].interfaces.push_back(interface);
    ++m_interfaces;
    return true;
}

int64_t SeekableCapture::TicksToNs(const Interface& interface, uint64_t ticks) const {
    // 64-bit ticks times up to 1'000'000'000 need 94 bits, hence __int128. Multiplying before the
    // shift keeps the fraction: 1536 ticks at shift 10 make 1'500'000'000 ns.
    __int128 ns = interface.binaryShift >= 0
                      ? (__int128{ticks} * kNsPerSecond) >> interface.binaryShift
                      : __int128{ticks} * interface.multiply / interface.divide;
    return Clamp(ns + interface.offsetNs);
}

bool SeekableCapture::OpenPcapng() {
    m_pcapng = true;
    uint32_t length = 0;
    if (!ReadSectionHeader(0, length)) return false;
    Passed(length);
    // The first interface tells whether this is a dashboard capture at all, when it comes
    // early; Read takes it in (and everything before it) in file order, and judges the rest.
    const uint64_t lookUntil = std::min<uint64_t>(m_size, kWindowBytes);
    for (uint64_t at = length; at + 8 <= lookUntil;) {
        const uint8_t* h = Fetch(at, 8);
        if (h == nullptr) break;
        const uint32_t type = U32(h);
        const uint32_t blockLength = U32(h + 4);
        if (type == kSectionHeader || blockLength < 12 || blockLength % 4 != 0) break;
        if (type == kInterfaceBlock) {
            if (blockLength < 20 || blockLength > kMaxHeaderBlockBytes) break;
            const uint8_t* body = Fetch(at + 8, blockLength - 12);
            if (body != nullptr && U16(body) != kLinkTypeUser0) {
                m_message = "link type " + std::to_string(U16(body)) +
                            ", not 147 (USER0) of a dashboard capture";
                return false;
            }
            break;
        }
        if (type == kEnhancedPacketBlock || type == kSimplePacketBlock ||
            type == kObsoletePacketBlock)
            break;
        at += blockLength;
    }
    return true;
}

SeekableCapture::Next SeekableCapture::Damaged(const std::string& what) {
    m_message = what + " is damaged";
    return kError;
}

SeekableCapture::Next SeekableCapture::Read(CaptureRecordAt& record) {
    return Read(record, UINT64_MAX);
}

SeekableCapture::Next SeekableCapture::Read(CaptureRecordAt& record, uint64_t walkBytes) {
    if (m_fd < 0) return kError;
    if (!m_pcapng) return ReadPcap(record);
    return ReadPcapng(&record, walkBytes > UINT64_MAX - m_next ? UINT64_MAX : m_next + walkBytes);
}

SeekableCapture::Next SeekableCapture::ReadPcap(CaptureRecordAt& record) {
    // m_next moves on once the whole record is there, so a Read after kTruncated or kError tries
    // the same place again.
    const uint64_t at = m_next;
    if (at == m_size) return kEnd;
    // Cleared so that a message found after a null Fetch comes from this call and means a read
    // error.
    m_message.clear();
    const uint8_t* h = Fetch(at, 16);
    if (h == nullptr) return m_message.empty() || at + 16 > m_size ? kTruncated : kError;
    // The fields are copied out before the data is fetched, since that Fetch may move the window
    // under h.
    const uint32_t seconds = U32(h);
    const uint32_t fraction = U32(h + 4);
    const uint32_t count = U32(h + 8);
    const uint32_t original = U32(h + 12);
    if (count > kMaxRecordBytes) return Damaged("the record" + At(at));
    const uint8_t* data = Fetch(at + 16, count);
    if (data == nullptr) return at + 16 + count > m_size ? kTruncated : kError;
    record.bytes = data;
    record.count = count;
    // Keeps originalCount from falling below count, even where the file claims a smaller length.
    record.originalCount = std::max(original, count);
    record.unixTimeNs =
        int64_t{seconds} * kNsPerSecond + (m_nano ? fraction : fraction * int64_t{1000});
    record.offset = at;
    m_next = at + 16 + count;
    return kRecord;
}

SeekableCapture::Next SeekableCapture::ReadPcapng(CaptureRecordAt* record, uint64_t until) {
    for (;;) {
        const uint64_t at = m_next;
        if (at == m_size) return kEnd;
        if (at >= until) return kWalked;
        m_message.clear();
        const uint8_t* h = Fetch(at, 8);
        if (h == nullptr) return at + 8 > m_size ? kTruncated : kError;
        if (Raw32(h) == kSectionHeader) {
            uint32_t length = 0;
            if (!ReadSectionHeader(at, length)) return at + 28 > m_size ? kTruncated : kError;
            Passed(at + length);
            continue;
        }
        const uint32_t type = U32(h);
        const uint32_t length = U32(h + 4);
        if (length < 12 || length % 4 != 0 || length > kMaxBlockBytes)
            return Damaged("the block" + At(at));
        if (at + length > m_size) return kTruncated;
        const uint32_t body = length - 12;
        if (type == kInterfaceBlock) {
            if (body > kMaxHeaderBlockBytes) return Damaged("the interface description" + At(at));
            const uint8_t* p = Fetch(at + 8, body);
            if (p == nullptr) return kError;
            if (!ReadInterface(at, p, body)) return kError;
            Passed(at + length);
            continue;
        }
        uint32_t interfaceId = 0;
        uint64_t ticks = 0;
        uint32_t count = 0;
        uint32_t original = 0;
        uint64_t dataAt = 0;
        bool timed = true;
        if (type == kEnhancedPacketBlock || type == kObsoletePacketBlock) {
            const uint8_t* p = Fetch(at + 8, 20);
            if (body < 20 || p == nullptr) return Damaged("the packet block" + At(at));
            interfaceId = type == kEnhancedPacketBlock ? U32(p) : U16(p);
            ticks = uint64_t{U32(p + 4)} << 32 | U32(p + 8);
            count = U32(p + 12);
            original = U32(p + 16);
            dataAt = at + 28;
            if (count > kMaxRecordBytes || count > body - 20)
                return Damaged("the packet block" + At(at));
        } else if (type == kSimplePacketBlock) {
            // Of the section's first interface, cut to its snap length.
            const uint8_t* p = Fetch(at + 8, 4);
            const Interface* first = FindInterface(0);
            if (body < 4 || p == nullptr || first == nullptr)
                return Damaged("the packet block" + At(at));
            original = U32(p);
            count = std::min(original, body - 4);
            if (first->snapLength != 0) count = std::min(count, first->snapLength);
            if (count > kMaxRecordBytes) return Damaged("the packet block" + At(at));
            dataAt = at + 12;
            timed = false;
        } else {
            Passed(at + length);
            continue;  // statistics, names, comments: nothing to play
        }
        const Interface* interface = FindInterface(interfaceId);
        if (interface == nullptr) return Damaged("the packet block" + At(at));
        if (!interface->ours || record == nullptr) {
            Passed(at + length);
            continue;
        }
        const uint8_t* data = Fetch(dataAt, count);
        if (data == nullptr) return kError;
        record->bytes = data;
        record->count = count;
        record->originalCount = std::max(original, count);
        record->unixTimeNs = timed ? TicksToNs(*interface, ticks) : kNoTime;
        record->offset = at;
        Passed(at + length);
        return kRecord;
    }
}

bool SeekableCapture::Seek(uint64_t offset) {
    if (m_fd < 0 || offset > m_size) return false;
    if (!m_pcapng) {
        m_next = offset;
        return true;
    }
    if (offset > m_walked) {
        // Further on than this reader has come: the sections and interfaces on the way are
        // read first. Where the walk stops short, the next Read reports why.
        EnterSection(m_lastSectionStart, m_lastSectionSwapped);
        m_next = m_walked;
        const Next walked = ReadPcapng(nullptr, offset);
        if (walked == kWalked || walked == kEnd) m_next = offset;
        return true;
    }
    // A record lies in the last kept section that starts before it.
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), offset,
                                        [](uint64_t at, const Section& s) { return at < s.start; });
    if (after == m_sections.begin()) {
        m_section = kNoSection;
    } else {
        const Section& section = *(after - 1);
        m_section = static_cast<std::size_t>(after - 1 - m_sections.begin());
        m_sectionStart = section.start;
        m_swapped = section.swapped;
    }
    m_next = offset;
    return true;
}
