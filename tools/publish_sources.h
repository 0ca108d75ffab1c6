// The streams `orvane-tool publish` takes besides a port, as ReadSources: the simulator's demo
// stream cut into the reads a serial reader gets at the line rate (one read per 25 ms pass,
// 48 bytes of 19200 baud), and a capture played back read by read at its recorded pace, each
// read with its recorded time. Each runs a thread of its own that only ever waits on the
// clock, in steps of at most 50 ms, so Stop ends it within that.
//
// Threads: ReadSource's (Open, Start and Stop on the owner's thread).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "comm/read_source.h"
#include "platform/capture_file.h"
#include "tools/simulate_stream.h"

// Waits of the sources' threads on the monotonic clock, ended early by Stop. A sleep of the
// kernel's rather than a condition variable: one system call a pass costs less than a futex
// with a timer, at forty passes a second.
class SourceClock {
  public:
    // Waits until `monotonicNs`; false when Stop came first.
    bool SleepUntil(int64_t monotonicNs);
    void Stop() { m_stopped.store(true); }
    void Reset() { m_stopped.store(false); }

  private:
    std::atomic<bool> m_stopped{false};
};

class SimulatedSource : public ReadSource {
  public:
    explicit SimulatedSource(const StreamOptions& options = {}) : m_options(options) {}
    ~SimulatedSource() override { Stop(); }

    bool Start(ReadReceiver& receiver, SourceEnd& error) override;
    void Stop() override;

  private:
    void Run(std::shared_ptr<ReceiverGate> gate);

    StreamOptions m_options;
    SourceClock m_clock;
    std::shared_ptr<ReceiverGate> m_gate;
    std::thread m_thread;
};

class CaptureSource : public ReadSource {
  public:
    // `speed`: 1 plays at the recorded pace, 2 twice as fast.
    CaptureSource(std::string path, double speed) : m_path(std::move(path)), m_speed(speed) {}
    ~CaptureSource() override { Stop(); }

    // Opens the capture and reads its header, so a bad file is told before anything else
    // starts. False with `error` (the file's name and what is wrong).
    bool Open(std::string& error);
    bool Start(ReadReceiver& receiver, SourceEnd& error) override;
    void Stop() override;

  private:
    void Run(std::shared_ptr<ReceiverGate> gate);

    std::string m_path;
    double m_speed;
    CaptureReader m_reader;  // the source's thread while it runs
    bool m_open = false;
    SourceClock m_clock;
    std::shared_ptr<ReceiverGate> m_gate;
    std::thread m_thread;
};
