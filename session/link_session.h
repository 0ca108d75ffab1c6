// LinkSession: everything the dashboard knows about its stream, and no widget. It composes
// the source switch (session/source_switch.h: the one source of bytes, a serial port, a remote
// stream or a recording played in its place, and what Back to Live returns to), the receive
// path that every source delivers into, the link and its packet history, the display state
// the link shows into, the read taps and the stream recorder, the 45 labels and the link's
// event log. The session's parts (the alarms, keeping every session, sharing to a broker,
// recording on alarm, the meter and the status line) follow the switch's events. The
// dashboard window, Link Health, the plots and Choose Device are views of it; app/ makes it
// before them and ends it after them.
//
// Threads. Every member function and signal is the owner's thread's (the window's). The
// source's thread reaches the session only through its receive path: under the receive lock
// it runs the taps and the link, whose display state records what changed; anything the window
// must do (paint, drain the log, notice a lost device or a jump) is asked for with one wake,
// and the source never waits for the window. Nothing here runs on a timer that has no reason
// to run: one deadline (QtSessionLoop) serves the stale look, the status line, the log drain,
// reconnecting, the alarms' delays and looks at the link's figures, and the end of a recording
// on alarm.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/capture_recorder.h"
#include "comm/read_source.h"
#include "link/dash_link.h"
#include "link/packet_history.h"
#include "platform/serial_devices.h"
#include "session/display_state.h"
#include "session/label_model.h"
#include "session/link_status.h"
#include "session/log_model.h"
#include "session/qt_session_loop.h"
#include "session/receive_path.h"
#include "session/recording_playback.h"
#include "session/remote_watch.h"
#include "session/robot_on_stream.h"
#include "session/session_status.h"
#include "session/source_switch.h"
#include "session/stream_recording.h"
#include "session/stream_share.h"
#include "settings/display_rate.h"
#include "settings/settings_target.h"

class AlarmRecording;
class SessionAlarms;
class SessionArchive;

class LinkSession : public QObject, public SettingsTarget {
    Q_OBJECT

  public:
    using DeviceSourceFactory = SourceSwitch::DeviceSourceFactory;
    using Clock = SourceSwitch::Clock;

    explicit LinkSession(QObject* parent = nullptr);
    ~LinkSession() override;  // stops the source and the recording
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    DashLink& link() { return m_link; }
    const DashLink& link() const { return m_link; }
    const PacketHistory& history() const { return m_history; }
    DisplayState& display() { return m_display; }
    LabelModel& labels() { return m_labels; }
    LogModel& log() { return m_log; }
    SourceSwitch& sources() { return *m_sources; }
    const SourceSwitch& sources() const { return *m_sources; }
    // The alarm rules at work on the stream (session_alarms.h), and record on alarm.
    SessionAlarms& alarms() { return *m_alarms; }
    AlarmRecording& alarmRecording() { return *m_alarmRecording; }
    // Keep every session: each port session recorded into the recordings folder.
    SessionArchive& archive() { return *m_archive; }

    // Ports (SourceSwitch's). A reported failure is signalled (openFailed) for the window to
    // show; a quiet one (the reconnect's retries) only changes the state. Choose Device
    // (OpenPortAt) reports its failures, and a failed choice leaves the port open as it was.
    enum class Failures { kReport, kQuiet };
    bool OpenPort(int n, Failures failures);
    void ClosePort() { m_sources->ClosePort(); }
    bool OpenPortAt(int n, const std::string& device, int& linkError);
    void SetPortPath(int n, const std::string& path) { m_sources->SetPortPath(n, path); }
    int openPort() const { return m_sources->openPort(); }
    int markedPort() const { return m_sources->markedPort(); }
    PortState portState() const { return m_sources->portState(); }
    const std::string& devicePath() const { return m_sources->device(); }

    // The display rate of this session's link.
    DisplayRate displayRate() const { return m_display.rate(); }
    void SetDisplayRate(DisplayRate rate);

    // The values are not live at `nowNs`: no port open, or no packet for a second (on the
    // stream's clock).
    bool IsStale(int64_t nowNs) const;
    // The time of the newest accepted packet; < 0 when none came.
    int64_t lastAcceptNs() const { return NewestPacketTimeNs(m_history); }
    const LinkMeter& meter() const { return m_status.meter(); }
    double framesPerSecond() const { return m_status.framesPerSecond(); }
    const std::string& statusText() const { return m_statusText; }
    // The team of the robot on the stream (TeamWatch); -1 before one held.
    int robotTeam() const { return m_robot.team(); }
    // Zeroes the link's counters and starts the rates afresh; logged.
    void ResetCounters();

    // Read taps: every read from now on also goes to `tap` until it is removed.
    void AddReadTap(ReadTap* tap) { m_receive->AddTap(tap); }
    void RemoveReadTap(ReadTap* tap) { m_receive->RemoveTap(tap); }

    // File > Record Stream...: every read from now on into a capture at `path`, across port
    // switches and reopened ports. False with `error` when the file cannot be written; anything
    // but a regular file (a FIFO, a device) is refused with EINVAL, and never blocks the open;
    // the recording that plays is refused with EEXIST.
    bool StartRecording(const std::string& path, int& error);
    // Ends it; 0, or the error that stopped writing.
    int StopRecording();
    bool recording() const { return m_recording.running(); }
    const std::string& recordingPath() const { return m_recording.path(); }
    const CaptureRecorder& recorder() const { return m_recording.recorder(); }

    // Remote streams (CommPort > Remote Stream..., --remote): OpenRemote closes whatever
    // source is open and watches `options.name` on its broker instead; false with `error` for
    // a name or options that cannot work, or a stream this dashboard shares itself (the port
    // open before is then opened again). OpenPort and ClosePort end it.
    bool OpenRemote(RemoteSourceOptions options, std::string& error);
    bool watchingRemote() const { return m_sources->watchingRemote(); }
    const RemoteWatch& remote() const { return m_sources->remote(); }

    // File > Share Stream...: every read from now on also goes to a publisher on a broker,
    // whatever the source, until StopSharing. False with `error` for a name or options that
    // cannot work, or for the remote stream being watched (it would come back to itself).
    bool StartSharing(PublisherOptions options, std::string& error);
    void StopSharing();
    bool sharing() const { return m_share.active(); }
    const StreamShare& share() const { return m_share; }

    // Recordings. OpenRecording reads and indexes `path` and, once it is known to be a
    // dashboard capture, plays it (paused at its first record) in place of the live source,
    // which is remembered for BackToLive; it opens no port. The link, the history and every
    // view then follow the recording, on its clock. False with `error` in words, and
    // everything as it was, when the file cannot be read, is no capture of link type 147 or is
    // damaged before its first record. Another recording open is replaced.
    bool OpenRecording(const std::string& path, std::string& error,
                       const CaptureIndex::Progress& progress = {});
    // Ends the recording and opens what was live before it (or the start-up port).
    void BackToLive();
    bool playingRecording() const { return m_sources->playingRecording(); }
    RecordingPlayback& playback() { return *m_playback; }
    const RecordingPlayback& playback() const { return *m_playback; }

    // The owner is ending: no more reopening, no more wakes.
    void Shutdown();

    // SettingsTarget.
    std::string LabelText(int label) override { return m_labels.text(label); }
    void SetLabelText(int label, const std::string& text) override {
        m_labels.SetText(label, text);
    }
    void SetSkipFrames(unsigned value) override { SetDisplayRate(DisplayRate::FromStored(value)); }
    int SkipFrames() override { return m_display.rate().skipFrames(); }
    // While a recording plays, a settings file's port is the one Back to Live opens.
    int OpenPort(int n) override;
    int PortNumber() override { return markedPort(); }
    bool LabelsModified() override { return m_labels.modified(); }
    void SetLabelsModified(bool modified) override { m_labels.SetModified(modified); }

    // Seams: where the serial devices present come from (default: libudev), the clock.
    void SetDeviceSourceFactory(DeviceSourceFactory factory) {
        m_sources->SetDeviceSourceFactory(std::move(factory));
    }
    std::unique_ptr<SerialDeviceSource> NewDeviceSource() const {
        return m_sources->NewDeviceSource();
    }
    void SetClock(Clock clock) { m_sources->SetClock(clock); }
    void SetStaleAfterNs(int64_t ns) { m_staleAfterNs = ns; }
    // The stream's clock: the monotonic clock, or while a recording plays its position (the
    // recording's UTC time), which the history is stamped with.
    int64_t Now() const { return m_sources->Now(); }
    // Milliseconds to the next deadline the session's timer waits for; -1 when none.
    int nextDeadlineMs() const { return m_loop->remainingMs(); }

  signals:
    // The open port, its state or the port being reopened changed.
    void portChanged();
    // A reported open failed.
    void openFailed(const PortFailure& failure);
    void displayRateChanged(int skipFrames);
    // Lamps or read-outs changed: the display state holds what (DisplayState::TakeChanges).
    void displayChanged();
    // The values turned stale or live.
    void staleChanged(bool stale);
    void statusChanged();
    // The recording started, stopped, or failed (error != 0: it has stopped writing).
    void recordingChanged();
    void recordingFailed(int error);
    // A recording began writing `path`: File > Record Stream..., a kept session or a
    // recording on alarm.
    void recordingMade(const QString& path);
    // A recording started or stopped playing in place of the port.
    void playbackChanged();
    // Sharing started or stopped.
    void sharingChanged();
    // The robot on the stream changed (TeamWatch): its packets' team is now `team`; also for
    // the first robot of each source.
    void robotChanged(int team);

  private:
    void OnWake();
    void OnDeadline();
    void ScheduleDeadline();
    void OnSourceEvent(const SourceEvent& event);
    // After the source or its state changed: the sharing's word, stale look, status, timer.
    void SourceChanged();
    void RefreshStatus();
    // Sets the status line to `text` with the sharing's state after it; a change is signalled.
    void ShowStatus(std::string text);
    // Emits staleChanged when the stale look turned; true then.
    bool NoteStale(int64_t nowNs);
    void LogEvent(const std::string& text);
    // The timers' clock: the monotonic one, also while a recording plays.
    int64_t TimerNow() const { return m_sources->MonotonicNow(); }
    // Asks the receive path for a wake on the next read while the alarms' figures are at rest.
    void WatchForReads();
    void CheckRecorder();
    void MakeParts();
    void AlarmsChanged();

    std::unique_ptr<QtSessionLoop> m_loop;
    PacketHistory m_history;
    DisplayState m_display;
    DashLink m_link;
    LabelModel m_labels;
    LogModel m_log;
    std::unique_ptr<ReceivePath> m_receive;
    std::unique_ptr<SourceSwitch> m_sources;
    SessionStatus m_status{*m_sources, m_link, m_history};

    bool m_stale = true;
    int64_t m_staleAfterNs = kStaleAfterNs;
    int64_t m_logDueNs = -1;  // the next log drain; < 0: none due
    std::string m_statusText;
    bool m_shutDown = false;

    StreamRecording m_recording{*m_receive};

    StreamShare m_share;
    std::unique_ptr<SessionAlarms> m_alarms;
    std::unique_ptr<AlarmRecording> m_alarmRecording;
    std::unique_ptr<SessionArchive> m_archive;
    int64_t m_alarmDueNs = -1;  // the alarms' deadline the timer was last set for
    std::unique_ptr<RecordingPlayback> m_playback;
    RobotOnStream m_robot{m_history};
};
