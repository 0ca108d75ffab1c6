// The serial port as a source of the stream: one reader thread that waits for bytes, reads
// what is queued (at most 1024 bytes) and hands it on, then sleeps out the rest of a 25 ms
// pass, so that a steady stream costs one wake a pass (about 48 bytes at the line rate) and
// the bytes that arrive meanwhile wait in the tty's queue.
//
// A pass of a steady stream makes one system call (the read) besides the pacing sleep: what
// came during the sleep is read without a wait, and only a line that has gone quiet is waited
// for (then the pass's wake is the wait's end). The line errors are looked at a few times a
// second where the device counts them. Reads are stamped with the wall clock of the source's
// start plus the monotonic time since, so a clock set back never flattens their times.
//
// Threads: Start and Stop on the owner's thread; the reader calls the receiver through a
// ReceiverGate. Stop aborts the wait, closes the gate and joins the reader; a reader stuck in
// a driver call past the stop's bound is left to end alone (it holds its own port and gate).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "comm/read_source.h"
#include "platform/serial.h"

class SerialSource : public ReadSource {
  public:
    static constexpr int kReadChunk = 1024;
    static constexpr int64_t kPassNs = 25'000'000;
    // How long Stop waits for a reader before leaving it to end alone.
    static constexpr int kStopWaitMs = 500;

    // The reader's clocks, in nanoseconds; tests hand in their own.
    struct Clock {
        int64_t (*monotonicNs)();
        int64_t (*realtimeNs)();
    };
    static Clock SystemClock();

    explicit SerialSource(std::unique_ptr<SerialPort> port, Clock clock = SystemClock());
    ~SerialSource() override;  // stops
    SerialSource(const SerialSource&) = delete;
    SerialSource& operator=(const SerialSource&) = delete;

    bool Start(ReadReceiver& receiver, SourceEnd& error) override;
    void Stop() override;

    // Any thread: passes completed (a read, or a look at the line errors).
    uint64_t passes() const;
    // Any thread: the reader has left its loop (stopped, or the device went away).
    bool ended() const;

  private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
