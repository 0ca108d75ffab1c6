#include "session/stream_recording.h"

#include <cerrno>

#include "base/diag.h"
#include "platform/file_identity.h"
#include "session/receive_path.h"

StreamRecording::~StreamRecording() { Stop(); }

bool StreamRecording::Start(const std::string& path, const std::string& playing, int64_t nowNs,
                            int& error) {
    // The recording that plays is read while the stream is written: never into itself.
    if (!playing.empty() && SameFile(path, playing)) {
        error = EEXIST;
        return false;
    }
    if (!m_recorder.Start(path, error, CaptureWriter::Target::kRegularFile)) return false;
    m_path = path;
    m_startNs = nowNs;
    m_receive.AddTap(&m_recorder);
    Trace("StreamRecording: recording to %s\n", path.c_str());
    return true;
}

int StreamRecording::Stop() {
    if (!running()) return 0;
    m_receive.RemoveTap(&m_recorder);
    const int error = m_recorder.Stop();
    Trace("StreamRecording: %llu reads recorded to %s\n",
          static_cast<unsigned long long>(m_recorder.records()), m_path.c_str());
    return error;
}
