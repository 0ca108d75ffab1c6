/*
 * Buffers reads in memory under a mutex and lets one thread write them out in batches. OnRead
 * appends a header and the bytes to m_queue; WriterLoop swaps the filled buffer for an empty one,
 * and WriteQueued splits it back into records without holding the lock. The first failure sticks
 * in m_failure until the next Start, and from then on reads are dropped and batches skipped.
 */
#include "comm/capture_recorder.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(500);

}  // namespace

CaptureRecorder::~CaptureRecorder() { Stop(); }

bool CaptureRecorder::Start(const std::string& path, int& error, CaptureWriter::Target target) {
    if (running()) {
        error = EBUSY;
        return false;
    }
    if (!m_writer.Open(path, error, target)) return false;
    {
        MutexLock lock(m_mutex);
        m_queue.clear();
        m_queue.reserve(kQueueBytes);
        m_lastTimeNs = 0;
        m_stopping = false;
    }
    m_failure.store(0);
    m_records.store(0);
    m_bytes.store(0);
    m_thread = std::thread(&CaptureRecorder::WriterLoop, this);
    return true;
}

int CaptureRecorder::Stop() {
    if (!running()) return m_failure.load();
    {
        MutexLock lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    int error = 0;
    // Only after the join may this thread touch m_writer. A close error counts only if nothing
    // failed earlier.
    if (!m_writer.Close(error)) Fail(error);
    return m_failure.load();
}

void CaptureRecorder::OnRead(const SourceRead& read) {
    const uint8_t* bytes = read.bytes;
    const uint32_t count = read.count;
    int64_t unixTimeNs = read.unixTimeNs;
    MutexLock lock(m_mutex);
    if (m_failure.load(std::memory_order_relaxed) != 0 || m_stopping) return;
    const std::size_t needed = sizeof(RecordHeader) + count;
    if (m_queue.size() + needed > kQueueBytes) {
        // The writer has been stuck for minutes: the file would have a hole, so it ends here.
        Fail(ENOBUFS);
        return;
    }
    // The wall clock may step back: times 100, 90, 120 are stored as 100, 100, 120.
    if (unixTimeNs < m_lastTimeNs) unixTimeNs = m_lastTimeNs;
    m_lastTimeNs = unixTimeNs;
    const RecordHeader header{unixTimeNs, count};
    const std::size_t at = m_queue.size();
    m_queue.resize(at + needed);  // within the reserved capacity: no allocation
    std::memcpy(m_queue.data() + at, &header, sizeof header);
    if (count != 0) std::memcpy(m_queue.data() + at + sizeof header, bytes, count);
}

void CaptureRecorder::WriterLoop() {
    std::vector<uint8_t> queued;
    queued.reserve(kQueueBytes);
    for (bool last = false; !last;) {
        {
            MutexLock lock(m_mutex);
            m_wake.wait_for(m_mutex, kFlushInterval,
                            [this]() REQUIRES(m_mutex) { return m_stopping; });
            // Read under the same lock as the swap: OnRead refuses reads once m_stopping is set,
            // so the last batch holds everything accepted.
            last = m_stopping;
            // Both buffers have kQueueBytes reserved and clear() keeps it, so the reader waits
            // only for a pointer exchange and its appends never allocate.
            queued.swap(m_queue);
        }
        WriteQueued(queued);
        queued.clear();
    }
}

void CaptureRecorder::WriteQueued(const std::vector<uint8_t>& queued) {
    if (m_failure.load() != 0) return;
    uint64_t records = 0;
    uint64_t bytes = 0;
    for (std::size_t at = 0; at < queued.size();) {
        RecordHeader header;
        std::memcpy(&header, queued.data() + at, sizeof header);
        at += sizeof header;
        m_writer.Write(queued.data() + at, header.count, header.unixTimeNs);
        at += header.count;
        ++records;
        bytes += header.count;
    }
    int error = 0;
    if (!m_writer.Flush(error)) {
        Fail(error);
        return;
    }
    // Counted only after a successful flush, so a failed batch adds nothing.
    m_records.fetch_add(records, std::memory_order_relaxed);
    m_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void CaptureRecorder::Fail(int error) {
    int expected = 0;
    // Zero becomes EIO, because 0 in m_failure means no failure.
    m_failure.compare_exchange_strong(expected, error != 0 ? error : EIO);
}
