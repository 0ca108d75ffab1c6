// Record on alarm: when it is on, an alarm that fires starts a capture in the recordings
// folder (platform/data_folder.h; made 0700), named from the local date and time of the
// alarm ("alarm-2026-12-24-131500.pcap"), that begins with the reads of the N seconds before
// the alarm, as they were read and with their own times (kept by a RecentReads tap on the
// receive path while the option is on), and ends N seconds after the last active alarm
// cleared; an alarm that fires meanwhile keeps it going. It does not start while the user's
// own recording runs (File > Record Stream...), and says so in the link log; nor for an alarm
// of a recording being played (AlarmLogEntry::recording).
//
// Owned by LinkSession, which hands it the alarms' events and the monotonic clock (the stop
// falls due on the session's deadline timer: NextDeadline, OnClock), and stops it when a
// recording takes the place of the live stream. Window's thread only; the taps it adds run on
// the source's thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/capture_recorder.h"
#include "session/alarm_log.h"
#include "session/recent_reads.h"
#include "session/source_switch.h"

class AlarmRecording : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMinSeconds = 1;
    static constexpr int kMaxSeconds = 600;
    static constexpr int kDefaultSeconds = 30;

    // What it needs of the session.
    struct Hooks {
        std::function<void(ReadTap*)> addTap;
        std::function<void(ReadTap*)> removeTap;
        std::function<bool()> userRecording;  // File > Record Stream... is running
        std::function<void(const std::string&)> log;
    };

    explicit AlarmRecording(Hooks hooks, QObject* parent = nullptr);
    ~AlarmRecording() override;  // stops a recording; the owner removes the taps first

    // On or off, with the seconds before and after (kMinSeconds .. kMaxSeconds). Turning it
    // off ends a recording under way.
    void Configure(bool enabled, int seconds);
    bool enabled() const { return m_enabled; }
    int seconds() const { return m_seconds; }
    // Where recordings go; by default RecordingsFolder().
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& folder() const { return m_folder; }

    // The alarms' events: one fired (at its own time), and whether any alarm is active now.
    void OnFired(const AlarmLogEntry& entry);
    void OnActiveChanged(bool anyActive, int64_t nowNs);
    // The session's clock: ends the recording once its stop is due, or when writing failed.
    void OnClock(int64_t nowNs);
    // When OnClock is next wanted; -1 when nothing waits.
    int64_t NextDeadline() const { return m_running ? m_stopDueNs : -1; }

    bool running() const { return m_running; }
    const std::string& path() const { return m_path; }
    // While running: the monotonic time the recording reaches back to (N s before the alarm).
    int64_t fromNs() const { return m_fromNs; }
    const CaptureRecorder& recorder() const { return m_recorder; }
    const RecentReads* recentReads() const { return m_recent.get(); }
    // Ends the recording now.
    void Stop();
    // Follows `sources`: a recording played in place of the live stream ends the one under
    // way, whose stream it was.
    void Follow(SourceSwitch& sources);

  signals:
    void started(const QString& path);
    // Ended; `error` is that of a failed write, else 0.
    void stopped(const QString& path, int error);

  private:
    void Start(const AlarmLogEntry& entry);

    Hooks m_hooks;
    bool m_enabled = false;
    int m_seconds = kDefaultSeconds;
    std::string m_folder;
    int64_t m_fromNs = 0;
    std::unique_ptr<RecentReads> m_recent;  // on the receive path while enabled
    CaptureRecorder m_recorder;
    bool m_running = false;
    std::string m_path;
    int64_t m_stopDueNs = -1;  // while running and no alarm is active
};
