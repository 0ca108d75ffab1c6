/*
 * Keeps records, each a header followed by its bytes, back to back in a byte ring whose offsets
 * wrap at the capacity. One lock covers the ring and the forwarding tap, so storing a read,
 * replaying the kept ones and switching the tap exclude one another. Records are found by walking
 * from the oldest, since each header holds the length that leads to the next.
 */
#include "session/recent_reads.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kMinCapacity = std::size_t{64} << 10;
constexpr std::size_t kMaxCapacity = std::size_t{8} << 20;
// 1920 stream bytes and 40 record headers a second fit in 3 KiB; four times that leaves room
// for a source faster than the line (a remote stream catching up, a pty without a baud rate).
constexpr std::size_t kBytesPerSecond = 12 << 10;

}  // namespace

std::size_t RecentReads::CapacityFor(int seconds) {
    // A negative count becomes zero before the cast could make it huge. 600 s ask for 7,372,800
    // bytes and get them; 5 s ask for 61,440 and get the minimum of 65,536.
    const std::size_t wanted = static_cast<std::size_t>(std::max(seconds, 0)) * kBytesPerSecond;
    return std::clamp(wanted, kMinCapacity, kMaxCapacity);
}

RecentReads::RecentReads(std::size_t capacityBytes) : m_capacity(capacityBytes) {
    MutexLock lock(m_mutex);
    m_ring.resize(m_capacity);
}

void RecentReads::Resize(std::size_t capacityBytes) {
    MutexLock lock(m_mutex);
    m_capacity = capacityBytes;
    m_ring.assign(m_capacity, 0);
    m_ring.shrink_to_fit();
    m_oldest = 0;
    m_used = 0;
    m_records = 0;
}

void RecentReads::CopyIn(std::size_t at, const void* from, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(from);
    // With a capacity of 100, 24 bytes at offset 90 go as 10 at the end and 14 at the start.
    const std::size_t first = std::min(size, m_capacity - at);
    std::memcpy(m_ring.data() + at, bytes, first);
    std::memcpy(m_ring.data(), bytes + first, size - first);
}

void RecentReads::CopyOut(std::size_t at, void* to, std::size_t size) const {
    auto* bytes = static_cast<uint8_t*>(to);
    const std::size_t first = std::min(size, m_capacity - at);
    std::memcpy(bytes, m_ring.data() + at, first);
    std::memcpy(bytes + first, m_ring.data(), size - first);
}

void RecentReads::DropOldest() {
    Header header;
    CopyOut(m_oldest, &header, sizeof header);
    const std::size_t size = sizeof header + header.count;
    m_oldest = (m_oldest + size) % m_capacity;
    m_used -= size;
    --m_records;
}

void RecentReads::OnRead(const SourceRead& read) {
    MutexLock lock(m_mutex);
    // Forwarded before the size check, so a read the ring cannot hold still reaches the tap.
    if (m_forward != nullptr) m_forward->OnRead(read);
    const std::size_t size = sizeof(Header) + read.count;
    // Past this point the capacity is not zero, as the modulo below needs, and an empty ring has
    // room for the read, so DropOldest has a record to drop whenever it is called.
    if (m_capacity == 0 || size > m_capacity) return;  // never in practice: reads are 1 KiB
    while (m_used + size > m_capacity) DropOldest();
    const Header header{read.unixTimeNs, read.monotonicNs, read.count};
    const std::size_t at = (m_oldest + m_used) % m_capacity;
    CopyIn(at, &header, sizeof header);
    CopyIn((at + sizeof header) % m_capacity, read.bytes, read.count);
    m_used += size;
    ++m_records;
}

std::size_t RecentReads::StartForwarding(ReadTap& to, int64_t sinceNs) {
    // Owner's scratch for one read at a time: a read may wrap around the ring's end.
    std::vector<uint8_t> bytes;
    std::size_t given = 0;
    MutexLock lock(m_mutex);
    std::size_t at = m_oldest;
    for (std::size_t i = 0; i < m_records; ++i) {
        Header header;
        CopyOut(at, &header, sizeof header);
        const std::size_t data = (at + sizeof header) % m_capacity;
        at = (data + header.count) % m_capacity;
        if (header.monotonicNs < sinceNs) continue;
        bytes.resize(header.count);
        CopyOut(data, bytes.data(), header.count);
        to.OnRead(SourceRead{bytes.data(), header.count, header.unixTimeNs, header.monotonicNs});
        ++given;
    }
    // Set under the lock that covered the replay: a read arriving meanwhile waits in OnRead and is
    // forwarded next.
    m_forward = &to;
    return given;
}

void RecentReads::StopForwarding() {
    MutexLock lock(m_mutex);
    m_forward = nullptr;
}

std::size_t RecentReads::kept() const {
    MutexLock lock(m_mutex);
    return m_records;
}
