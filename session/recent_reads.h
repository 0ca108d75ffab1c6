// The reads of the last while, kept for a recording that starts after the fact (record on
// alarm): a ReadTap that copies every read with its two times into a byte ring of a fixed
// size, dropping the oldest reads as new ones come, and that, once a recording starts, hands
// it the kept reads first and then every read as it comes, with none lost or given twice in
// between.
//
// Threads: OnRead on the source's thread, the rest on the owner's. The ring is allocated
// when it is made or resized, never per read; a read costs a copy under a lock that only the
// owner's start and stop of forwarding contend for (a copy of the ring into the recorder's
// queue, about a millisecond for ten minutes of stream), so the reader never waits on a disk
// or on the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/read_source.h"

class RecentReads : public ReadTap {
  public:
    // Ring bytes for `seconds` of stream: the line's 1920 bytes a second and a record header
    // per 25 ms pass, with room to spare for a faster source.
    static std::size_t CapacityFor(int seconds);

    explicit RecentReads(std::size_t capacityBytes);

    // Owner: a ring of another size; the reads kept so far are dropped.
    void Resize(std::size_t capacityBytes) EXCLUDES(m_mutex);
    std::size_t capacity() const { return m_capacity; }

    // Source thread.
    void OnRead(const SourceRead& read) override EXCLUDES(m_mutex);

    // Owner: gives `to` every kept read taken (monotonic time) at or after `sinceNs`, oldest
    // first, then every read from now on. Returns how many kept reads it gave.
    std::size_t StartForwarding(ReadTap& to, int64_t sinceNs) EXCLUDES(m_mutex);
    // Owner: no read reaches the tap given to StartForwarding once this has returned.
    void StopForwarding() EXCLUDES(m_mutex);

    // Owner: reads kept now (for the tests).
    std::size_t kept() const EXCLUDES(m_mutex);

  private:
    struct Header {
        int64_t unixTimeNs;
        int64_t monotonicNs;
        uint32_t count;
    };

    void CopyIn(std::size_t at, const void* from, std::size_t size) REQUIRES(m_mutex);
    void CopyOut(std::size_t at, void* to, std::size_t size) const REQUIRES(m_mutex);
    void DropOldest() REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    std::size_t m_capacity;
    std::vector<uint8_t> m_ring GUARDED_BY(m_mutex);
    std::size_t m_oldest GUARDED_BY(m_mutex) = 0;  // offset of the oldest record
    std::size_t m_used GUARDED_BY(m_mutex) = 0;    // bytes of whole records held
    std::size_t m_records GUARDED_BY(m_mutex) = 0;
    ReadTap* m_forward GUARDED_BY(m_mutex) = nullptr;
};
