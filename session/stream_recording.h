// File > Record Stream...: every read from now on into a capture, across source changes and
// reopened ports, as a tap on the session's receive path; how long it has recorded is counted
// on the monotonic clock, whatever the stream. It never writes into the recording being
// played, however the two paths are spelled. Owner's thread; the tap runs on the source's.
#pragma once

#include <cstdint>
#include <string>

#include "comm/capture_recorder.h"

class ReceivePath;

class StreamRecording {
  public:
    explicit StreamRecording(ReceivePath& receive) : m_receive(receive) {}
    ~StreamRecording();  // stops
    StreamRecording(const StreamRecording&) = delete;
    StreamRecording& operator=(const StreamRecording&) = delete;

    // Starts writing `path` at `nowNs`. False with `error`: EEXIST for the file `playing`
    // (the recording being played; empty: none), EINVAL for anything but a regular file (a
    // FIFO, a device, refused without blocking), or the system's error.
    bool Start(const std::string& path, const std::string& playing, int64_t nowNs, int& error);
    // Ends it; 0, or the error that stopped writing.
    int Stop();
    bool running() const { return m_recorder.running(); }
    // Writing stopped by itself (a failed write, the disk full): its error, else 0.
    int failure() const { return running() ? m_recorder.failure() : 0; }
    const std::string& path() const { return m_path; }
    int64_t startNs() const { return m_startNs; }
    const CaptureRecorder& recorder() const { return m_recorder; }

  private:
    ReceivePath& m_receive;
    CaptureRecorder m_recorder;
    std::string m_path;
    int64_t m_startNs = 0;
};
