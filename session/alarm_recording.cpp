#include "session/alarm_recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/config_folder.h"
#include "platform/data_folder.h"

AlarmRecording::AlarmRecording(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_folder(RecordingsFolder()) {}

AlarmRecording::~AlarmRecording() {
    Stop();
    // The hooks hold a raw pointer to the ring, so the tap has to go before the ring is destroyed.
    if (m_recent != nullptr) m_hooks.removeTap(m_recent.get());
}

void AlarmRecording::Configure(bool enabled, int seconds) {
    seconds = std::clamp(seconds, kMinSeconds, kMaxSeconds);
    if (!enabled) {
        // Stop comes before the ring is released because it still calls StopForwarding on it.
        Stop();
        if (m_recent != nullptr) {
            m_hooks.removeTap(m_recent.get());
            m_recent.reset();
        }
        m_enabled = false;
        m_seconds = seconds;
        return;
    }
    const std::size_t capacity = RecentReads::CapacityFor(seconds);
    if (m_recent == nullptr) {
        m_recent = std::make_unique<RecentReads>(capacity);
        m_hooks.addTap(m_recent.get());
    } else if (m_recent->capacity() != capacity && !m_running) {
        // A recording under way keeps its ring; the new size applies from its end on.
        m_recent->Resize(capacity);
    }
    m_enabled = true;
    // A stop time already set stays as it is; one set later uses the new seconds, even for a
    // recording under way.
    m_seconds = seconds;
}

void AlarmRecording::OnFired(const AlarmLogEntry& entry) {
    // An alarm of a recording being played is the recording's: it is recorded already.
    if (!m_enabled || !entry.recording.empty()) return;
    if (m_running) {
        m_stopDueNs = -1;  // goes on until N seconds after the last alarm cleared
        return;
    }
    if (m_hooks.userRecording()) {
        m_hooks.log("alarm " + entry.ruleId +
                    ": not recording on alarm, a recording started by hand is running");
        return;
    }
    Start(entry);
}

void AlarmRecording::Start(const AlarmLogEntry& entry) {
    if (m_folder.empty() || !MakeFolders(m_folder, 0700)) {
        const int error = m_folder.empty() ? ENOENT : errno;
        m_hooks.log("alarm " + entry.ruleId + ": cannot record on alarm into " +
                    (m_folder.empty() ? std::string("the recordings folder") : m_folder) + ": " +
                    std::strerror(error));
        return;
    }
    const std::string path = FreeRecordingPath(m_folder, "alarm", entry.unixTimeNs);
    int error = 0;
    if (path.empty() || !m_recorder.Start(path, error)) {
        m_hooks.log("alarm " + entry.ruleId + ": cannot record on alarm to " + path + ": " +
                    std::strerror(error != 0 ? error : EEXIST));
        return;
    }
    m_running = true;
    m_path = path;
    m_stopDueNs = -1;
    m_fromNs = entry.monotonicNs - int64_t{m_seconds} * kSecondNs;
    // The seconds before the alarm come from the ring, the rest from the receive path, in
    // one hand-over so nothing is missed or written twice.
    const std::size_t before = m_recent->StartForwarding(m_recorder, m_fromNs);
    m_hooks.log("alarm " + entry.ruleId + ": recording to " + path + " from " +
                std::to_string(m_seconds) + " s before it (" + std::to_string(before) +
                " reads kept)");
    emit started(QString::fromStdString(path));
}

void AlarmRecording::OnActiveChanged(bool anyActive, int64_t nowNs) {
    if (!m_running) return;
    if (anyActive) {
        m_stopDueNs = -1;
    } else if (m_stopDueNs < 0) {
        m_stopDueNs = nowNs + int64_t{m_seconds} * kSecondNs;
    }
}

void AlarmRecording::OnClock(int64_t nowNs) {
    if (!m_running) return;
    // A write failure ends the recording at the next clock call, even while an alarm is still
    // active.
    if (m_recorder.failure() != 0 || (m_stopDueNs >= 0 && nowNs >= m_stopDueNs)) Stop();
}

void AlarmRecording::Follow(SourceSwitch& sources) {
    sources.Subscribe([this](const SourceEvent& e) {
        if (e.kind == SourceEvent::Kind::kOpened && e.source == SourceKind::kRecording) Stop();
    });
}

void AlarmRecording::Stop() {
    if (!m_running) return;
    // The ring is detached first, so that it isn't forwarding to the recorder while that one
    // closes.
    m_recent->StopForwarding();
    const int error = m_recorder.Stop();
    m_running = false;
    m_stopDueNs = -1;
    if (error != 0) {
        m_hooks.log("recording on alarm stopped: could not write " + m_path + ": " +
                    std::strerror(error));
    } else {
        m_hooks.log("recording on alarm ended: " + std::to_string(m_recorder.records()) +
                    " reads in " + m_path);
    }
    // Emitted last, so a slot already sees running() false and could start anew; m_path keeps the
    // name of the ended capture.
    emit stopped(QString::fromStdString(m_path), error);
}
