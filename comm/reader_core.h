// What the reader threads share with the port connection that starts them: one object held
// through a shared_ptr by the connection and by every reader, so that a reader given up by
// CommShutdown, which may outlive the window, still finds everything it touches alive.
//
// It holds the connection record's three shared counters and the receive path. A reader runs
// the link only under the receive lock and only while it is the reader whose turn it is: the
// newest one CommInit started. CommShutdown ends the turn, and the window's end detaches the
// link and the hand-off queue under the lock, so a late reader finds nothing to touch and
// leaves.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/mutex.h"
#include "base/thread_annotations.h"

class DashLink;
class UiCallQueue;

// Wants every read exactly as the reader got it from the port (the recorder). Called on the
// receive path, under the receive lock, before the link sees the bytes: it must not block.
class ReadTap {
  public:
    virtual ~ReadTap() = default;
    // `unixTimeNs`: when the read returned, wall clock (UTC), in nanoseconds.
    virtual void OnRead(const uint8_t* bytes, uint32_t count, int64_t unixTimeNs) = 0;
};

class ReaderCore {
  public:
    // `uiCalls` (may be null) is the window's hand-off queue, told when a reader ends.
    ReaderCore(DashLink& link, UiCallQueue* uiCalls)
        : m_windowCalls(uiCalls), m_link(&link), m_uiCalls(uiCalls) {}
    ReaderCore(const ReaderCore&) = delete;
    ReaderCore& operator=(const ReaderCore&) = delete;

    // The connection record's shared fields (m_comm.generation, .state, .progress).
    std::atomic<int32_t> generation{0};  // stop counter; incremented by CommShutdown
    std::atomic<int32_t> state{0};       // the reader's step; written by readers and CommInit
    std::atomic<int32_t> progress{0};    // passes completed by all readers

    // Reader threads: one read's bookkeeping, its tap and its framing (accepted packets are
    // stamped with the read's monotonic time), or one line-error event. Nothing happens
    // unless `readerGeneration` has the turn and the window is still there.
    void ReceiveBytes(int32_t readerGeneration, uint32_t count, const uint8_t* bytes)
        EXCLUDES(m_mutex);
    void ReceiveError(int32_t readerGeneration, uint32_t errors) EXCLUDES(m_mutex);
    // Reader threads, as they end: wakes the window's wait for them.
    void ReaderEnded() EXCLUDES(m_mutex);

    // Window's thread. A given-up reader may be inside the receive path, so the turn changes
    // without the lock: that reader finishes its pass and enters no other.
    void SetTurn(int32_t readerGeneration) { m_turn.store(readerGeneration); }
    void EndTurn() { m_turn.store(kNoTurn); }
    // Window's thread: every read from now on goes to `tap` too (null: none). `tap` must stay
    // alive until it is replaced; this waits for a reader inside the receive path.
    void SetReadTap(ReadTap* tap) EXCLUDES(m_mutex);
    // Window's thread, at its end: from now on readers touch neither the link nor the queue.
    // Waits for a reader inside the receive path to finish its pass, serving the window's
    // hand-offs meanwhile so that pass cannot stall on them.
    void Detach() EXCLUDES(m_mutex);

  private:
    static constexpr int32_t kNoTurn = -1;

    // Window's thread: takes the receive lock, serving the window's hand-offs while a reader
    // holds it, since that reader may be waiting for them.
    void LockServing() ACQUIRE(m_mutex);

    UiCallQueue* const m_windowCalls;  // for Detach's serving, on the window's thread only
    Mutex m_mutex;                     // the receive lock: one reader at a time runs the link
    DashLink* m_link GUARDED_BY(m_mutex);
    UiCallQueue* m_uiCalls GUARDED_BY(m_mutex);
    ReadTap* m_tap GUARDED_BY(m_mutex) = nullptr;
    std::atomic<int32_t> m_turn{kNoTurn};  // generation of the reader allowed in
};
