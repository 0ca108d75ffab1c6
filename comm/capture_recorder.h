// Records the serial stream exactly as the readers get it: a ReadTap that copies every read
// into a bounded queue, and a writer thread that moves the queue into a capture file
// (platform/capture_file.h) and flushes it at least once a second. So the reader never waits
// on the disk, and a crash loses at most the last second.
//
// The owner (the session, or the record tool) starts it, sets it as a read tap of whatever
// source delivers, and at the end removes the tap before Stop. A recording survives port
// switches: the tap stays on the session's receive path, so reads from a new port follow.
//
// A failed write, a file that lost its name (removed, or its folder removed: ENOENT), or a
// queue that fills because the disk does not keep up, stops writing for good; failure() then
// holds the error number for the owner, which reports it and stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/read_source.h"
#include "platform/capture_file.h"

class CaptureRecorder : public ReadTap {
  public:
    // 1 MiB: over eight minutes of the line's 1920 bytes a second, with record headers.
    static constexpr std::size_t kQueueBytes = std::size_t{1} << 20;

    CaptureRecorder() = default;
    ~CaptureRecorder() override;  // stops, if still running
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Owner: creates `path` ("-": standard output) and starts the writer. False with `error`
    // when the file cannot be written (or is no regular file, when `target` says it must be).
    bool Start(const std::string& path, int& error,
               CaptureWriter::Target target = CaptureWriter::Target::kAnyFile);
    // Owner, once no reader can call OnRead any more: writes what is queued, closes the file
    // and returns 0, or the error number of the first failure.
    int Stop();

    // Source thread, on the receive path: queues one read with its own time. Never waits on
    // the disk; a record is never older than the one before it.
    void OnRead(const SourceRead& read) override;

    // Any thread: the error number that stopped writing, 0 while all is well.
    int failure() const { return m_failure.load(); }
    // Any thread: records and stream bytes written to the file so far.
    uint64_t records() const { return m_records.load(std::memory_order_relaxed); }
    uint64_t bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    bool running() const { return m_thread.joinable(); }

  private:
    struct RecordHeader {
        int64_t unixTimeNs;
        uint32_t count;
    };

    void WriterLoop();
    void WriteQueued(const std::vector<uint8_t>& queued);
    void Fail(int error);

    Mutex m_mutex;
    std::condition_variable_any m_wake;
    // Records as RecordHeader + bytes; appended by the reader, swapped out by the writer.
    std::vector<uint8_t> m_queue GUARDED_BY(m_mutex);
    int64_t m_lastTimeNs GUARDED_BY(m_mutex) = 0;
    bool m_stopping GUARDED_BY(m_mutex) = false;

    CaptureWriter m_writer;  // writer thread while it runs; the owner before and after
    std::thread m_thread;    // owner only
    // Written by the writer (and by the reader for a full queue), read by anyone.
    std::atomic<int> m_failure{0};
    // Written by the writer thread, read by anyone.
    std::atomic<uint64_t> m_records{0};
    std::atomic<uint64_t> m_bytes{0};
};
