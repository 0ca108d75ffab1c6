// Where the session's bytes come from: a serial port, a capture being played, a remote
// stream. A source delivers reads (the bytes one read returned, with their times) to one
// receiver on a thread of its own; everything downstream is the same for every source.
//
// Threads: Start and Stop on the owner's thread (the window's, or a tool's main thread). The
// receiver is called on the source's thread only, one call at a time, and never after Stop
// has returned. A receiver must not wait for the owner's thread: Stop may be waiting for it.
#pragma once

#include <cstdint>
#include <string>

#include "base/mutex.h"
#include "base/thread_annotations.h"

// One read, valid for the duration of the call that hands it over.
struct SourceRead {
    const uint8_t* bytes;
    uint32_t count;
    // When the read was taken where it was taken (wall clock, UTC, ns): the serial reader's
    // own clock, a capture's record time, a remote publisher's stamp.
    int64_t unixTimeNs;
    // When it reached this process (CLOCK_MONOTONIC, ns): what the stale look and the rates
    // are measured against.
    int64_t monotonicNs;
};

// Why a source stopped delivering by itself.
struct SourceEnd {
    int error = 0;     // errno value; 0 at a clean end (a capture played to its end)
    std::string what;  // the failing call or event in words ("read", "device hung up")
};

class ReadReceiver {
  public:
    virtual ~ReadReceiver() = default;
    virtual void OnRead(const SourceRead& read) = 0;
    // Line errors (CE_* flags of platform/serial.h) the device counted since the last call.
    virtual void OnLineErrors(uint32_t flags) {}
    // The reads from here on are a new stream, not the rest of the last one (a remote
    // publisher that started again): what the last read left unfinished is no part of it.
    virtual void OnStreamRestarted() {}
    // The source ended by itself; no read follows. Called at most once.
    virtual void OnSourceEnded(const SourceEnd& end) = 0;
};

// Wants every read exactly as the source delivered it (the recorder, the publisher). Called on
// the source's thread before the link sees the bytes: it must not block.
class ReadTap {
  public:
    virtual ~ReadTap() = default;
    virtual void OnRead(const SourceRead& read) = 0;
};

class ReadSource {
  public:
    virtual ~ReadSource() = default;
    // Starts delivering to `receiver`, which must outlive the delivery (until Stop returns or
    // OnSourceEnded was called). False with `error` filled when the source cannot start.
    virtual bool Start(ReadReceiver& receiver, SourceEnd& error) = 0;
    // Ends the delivery: aborts the source's wait, closes it and joins its thread, within a
    // bounded time even when a driver call is stuck (the thread is then left to end alone,
    // touching nothing but its own state). Safe to call twice, and after the source ended.
    virtual void Stop() = 0;
};

// The one door through which a source's thread reaches its receiver: Close() shuts it under
// the lock, so a thread that is left to end alone can never call a receiver that is gone.
// Held through a shared_ptr by the source and by its thread.
class ReceiverGate {
  public:
    explicit ReceiverGate(ReadReceiver& receiver) : m_receiver(&receiver) {}

    // Source thread: calls `deliver(receiver)` unless the gate is closed; false when closed.
    template <typename Deliver>
    bool Pass(Deliver&& deliver) EXCLUDES(m_mutex) {
        MutexLock lock(m_mutex);
        if (m_receiver == nullptr) return false;
        deliver(*m_receiver);
        return true;
    }
    // Owner: no call passes from now on; waits for a call in progress to finish.
    void Close() EXCLUDES(m_mutex) {
        MutexLock lock(m_mutex);
        m_receiver = nullptr;
    }

  private:
    Mutex m_mutex;
    ReadReceiver* m_receiver GUARDED_BY(m_mutex);
};
