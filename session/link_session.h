// LinkSession: everything the dashboard knows about its stream, and no widget. It holds the
// source of bytes (a serial port, or a remote stream watched through session/remote_watch.h),
// the link and its packet history, the read taps
// and the stream recorder, the display state the link shows into, the 45 labels and the
// link's event log; it opens ports (the one route: menu, settings, reconnect, command line,
// Choose Device all come here), reopens a device that went away, and keeps the status line's
// text, the stale look and the rates. What it receives may be shared to a broker
// (session/stream_share.h). A recording may play in place of the port (OpenRecording,
// BackToLive); its playback side is a class of its own (recording_playback.h), and while it
// plays the session's clock is the recording's position. The dashboard window, Link Health,
// the plots and Choose Device are views of it; app/ makes it before them and ends it after
// them.
//
// Threads. Every member function and signal is the owner's thread's (the window's). The
// source's thread reaches the session only through its receive path: under the receive lock
// it runs the taps and the link, whose display state records what changed; anything the window
// must do (paint, drain the log, notice a lost device) is asked for with one wake, and the
// source never waits for the window. Nothing here runs on a timer that has no reason to run:
// one deadline timer serves the stale look, the status line, the log drain, reconnecting, the
// alarms' delays and looks at the link's figures, and the end of a recording on alarm.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/capture_recorder.h"
#include "comm/marks_file.h"
#include "comm/port_open.h"
#include "comm/read_source.h"
#include "link/dash_link.h"
#include "link/packet_history.h"
#include "platform/serial_devices.h"
#include "session/display_state.h"
#include "session/label_model.h"
#include "session/link_status.h"
#include "session/log_model.h"
#include "session/recording_playback.h"
#include "session/remote_watch.h"
#include "session/stream_share.h"
#include "settings/settings_target.h"

class AlarmRecording;
class SessionArchive;
class PortReconnect;
class ReceivePath;
class SessionAlarms;
class ThreadWake;

// A port that failed to open, as the user is to be told.
struct PortFailure {
    int port = 0;         // n of COMn
    std::string device;   // where it led
    std::string problem;  // "Could not open /dev/ttyS2: No such file or directory."
    std::string advice;   // what to do; may be empty
    int error = 0;        // errno value
};

class LinkSession : public QObject, public SettingsTarget {
    Q_OBJECT

  public:
    using DeviceSourceFactory = std::function<std::unique_ptr<SerialDeviceSource>()>;
    using Clock = int64_t (*)();  // CLOCK_MONOTONIC in ns, the clock packets are stamped with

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
    // The alarm rules at work on the stream (session_alarms.h), and record on alarm.
    SessionAlarms& alarms() { return *m_alarms; }
    AlarmRecording& alarmRecording() { return *m_alarmRecording; }
    // Keep every session: each port session recorded into the recordings folder.
    SessionArchive& archive() { return *m_archive; }

    // Ports. OpenPort closes whatever source is open, then opens COM n (through a path set
    // with SetPortPath, its port link, or /dev/ttyS<n-1>) and starts its reader. A reported
    // failure is signalled (openFailed) for the window to show; a quiet one (the reconnect's
    // retries) only changes the state. Returns true when the port is open.
    enum class Failures { kReport, kQuiet };
    bool OpenPort(int n, Failures failures);
    void ClosePort();
    // Choose Device: opens `device` as COM n, and only once it is open points COM n's port link
    // at it, so a device that cannot be opened never replaces a link that worked. A failed open
    // is reported as OpenPort's are; `linkError` is the errno of a link that could not be
    // written (the port is open all the same), else 0.
    bool OpenPortAt(int n, const std::string& device, int& linkError);
    // From now on COM n opens `path` instead of its port link or /dev/ttyS<n-1>.
    void SetPortPath(int n, const std::string& path) { m_portPaths[n] = path; }
    // The open port's number, 0 when none.
    int openPort() const { return m_port; }
    // The port the CommPort menu marks and a save stores: the open one, or the one being
    // reopened after its device went away; 0 when none.
    // While a recording plays, the port Back to Live reopens.
    int markedPort() const {
        if (m_port != 0) return m_port;
        return m_reconnectPort != 0 ? m_reconnectPort : playingRecording() ? m_livePort : 0;
    }
    PortState portState() const;
    // Where the open (or last tried) port led, links followed.
    const std::string& devicePath() const { return m_device; }

    // The display rate in force (SkipFrames, 0..40).
    int displayRate() const { return m_skipFrames; }

    // The values are not live at `nowNs`: no port open, or no packet for a second.
    bool IsStale(int64_t nowNs) const;
    // The monotonic time of the newest accepted packet; < 0 when none came.
    int64_t lastAcceptNs() const;
    const LinkMeter& meter() const { return m_meter; }
    double framesPerSecond() const { return m_framesPerSecond; }
    const std::string& statusText() const { return m_statusText; }
    // Zeroes the link's counters and starts the rates afresh; logged.
    void ResetCounters();

    // Read taps: every read from now on also goes to `tap` until it is removed.
    void AddReadTap(ReadTap* tap);
    void RemoveReadTap(ReadTap* tap);

    // File > Record Stream...: every read from now on into a capture at `path`, across port
    // switches and reopened ports. False with `error` when the file cannot be written; anything
    // but a regular file (a FIFO, a device) is refused with EINVAL, and never blocks the open.
    bool StartRecording(const std::string& path, int& error);
    // Ends it; 0, or the error that stopped writing.
    int StopRecording();
    bool recording() const { return m_recorder.running(); }
    const std::string& recordingPath() const { return m_recordingPath; }
    const CaptureRecorder& recorder() const { return m_recorder; }

    // Remote streams (CommPort > Remote Stream..., --remote). OpenRemote closes whatever source
    // is open and watches `options.name` on its broker instead: no port is marked, the status
    // line says "remote NAME @ host · ...", the values look stale while the broker or the
    // publisher is away, and the MQTT client reconnects by itself. False with `error` for a
    // name or options that cannot work, or a stream this dashboard shares itself; the port
    // open before is then opened again. OpenPort and ClosePort end it.
    bool OpenRemote(RemoteSourceOptions options, std::string& error);
    bool watchingRemote() const { return m_remote.active(); }
    const RemoteWatch& remote() const { return m_remote; }

    // File > Share Stream...: every read from now on also goes to a publisher on a broker,
    // whatever the source, until StopSharing. False with `error` for a name or options that
    // cannot work, or for the remote stream being watched (it would come back to itself).
    bool StartSharing(PublisherOptions options, std::string& error);
    void StopSharing();
    bool sharing() const { return m_share.active(); }
    const StreamShare& share() const { return m_share; }

    // Recordings. OpenRecording reads and indexes `path` and, once it is known to be a
    // dashboard capture, plays it (paused at its first record) in place of the port: the port
    // closes, and the one that was open (or being reopened), or the remote stream watched, is
    // remembered for BackToLive. The
    // link, the history and every view then follow the recording, and the session's clock
    // (Now) is its position. False with `error` in words, and everything as it was, when the
    // file cannot be read, is no capture of link type 147 or is damaged before its first
    // record. Another recording open is replaced.
    bool OpenRecording(const std::string& path, std::string& error,
                       const CaptureIndex::Progress& progress = {});
    // Ends the recording and reopens the remembered port through OpenPort, or watches the
    // remembered remote stream again through OpenRemote.
    void BackToLive();
    bool playingRecording() const { return m_playback->active(); }
    RecordingPlayback& playback() { return *m_playback; }
    const RecordingPlayback& playback() const { return *m_playback; }

    // The owner is ending: no more reopening, no more wakes.
    void Shutdown();

    // SettingsTarget.
    std::string LabelText(int label) override { return m_labels.text(label); }
    void SetLabelText(int label, const std::string& text) override {
        m_labels.SetText(label, text);
    }
    void SetSkipFrames(unsigned value) override;
    int SkipFrames() override { return m_skipFrames; }
    // While a recording plays, a settings file's port is the one Back to Live opens.
    int OpenPort(int n) override;
    int PortNumber() override { return markedPort(); }
    bool LabelsModified() override { return m_labels.modified(); }
    void SetLabelsModified(bool modified) override { m_labels.SetModified(modified); }

    // Seams: where the serial devices present come from (default: libudev), the clock.
    void SetDeviceSourceFactory(DeviceSourceFactory factory);
    std::unique_ptr<SerialDeviceSource> NewDeviceSource() const { return m_devices(); }
    void SetClock(Clock clock) { m_clock = clock; }
    void SetStaleAfterNs(int64_t ns) { m_staleAfterNs = ns; }
    // The clock the history is stamped with: the monotonic clock, or while a recording plays
    // its position (the recording's UTC time).
    int64_t Now() const { return playingRecording() ? m_playback->positionNs() : m_clock(); }
    // Milliseconds to the next deadline the session's timer waits for; -1 when none.
    int nextDeadlineMs() const { return m_deadline.isActive() ? m_deadline.remainingTime() : -1; }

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

  private:
    friend class ReceivePath;

    void OnWake();
    void OnDeadline();
    void ScheduleDeadline();
    void DrainLog();
    void RefreshStatus(int64_t nowNs);
    // The recording running (the user's, else one on alarm) and for how long; nothing when none.
    void RunningRecording(int64_t nowNs, std::string& path, int64_t& forNs) const;
    // Sets the status line to `text` with the sharing's state after it; a change is signalled.
    void ShowStatus(std::string text);
    // Emits staleChanged when the stale look turned; true then.
    bool NoteStale(int64_t nowNs);
    // Opens and starts COM n; on success the port's fields describe it, else m_lastError.
    bool StartPort(int n, PortOpening& opening);
    void StopSource();
    // After the port, its state or its device changed: stale look, status, timer, signal.
    void PortChanged();
    void OnPortLinksChanged();
    void OnSourceEnded(const SourceEnd& end);
    void TryReopen();
    void EndReconnecting();
    void LogEvent(const std::string& text);
    // The timers' clock: the monotonic one, also while a recording plays.
    int64_t TimerNow() const { return m_clock(); }
    // A recording stops playing: the link and the history are the live stream's again.
    void EndPlayback();
    // Asks the receive path for a wake on the next read while the alarms' figures are at rest.
    void WatchForReads();
    // Watches again the remote stream a recording took the place of; false when there was none.
    bool ReturnToRemote();
    void OnPlaybackMoved();
    void CheckRecorder();
    // The status line of a remote stream, and the events of its state and the sharing's.
    std::string RemoteStatusText(int64_t nowNs);
    void NoteShareState(const PublisherStats& stats);
    void MakeAlarms();
    void AlarmsChanged();
    void MarkAlarm(const Mark& mark);

    Clock m_clock;
    PacketHistory m_history;
    DisplayState m_display;
    DashLink m_link;
    LabelModel m_labels;
    LogModel m_log;
    std::unique_ptr<ReceivePath> m_receive;
    std::unique_ptr<ThreadWake> m_wake;
    QTimer m_deadline;

    std::unique_ptr<ReadSource> m_source;
    std::map<int, std::string> m_portPaths;
    int m_port = 0;              // open port, 0 when none
    int m_wantedPort = 0;        // the port asked for last (shown while closed or failed)
    int m_lastError = 0;         // errno of the last failed open, 0 when it opened
    std::string m_device;        // where the last open led
    bool m_throughLink = false;  // the open port went through its port link
    bool m_announced = false;    // the open device comes back as a hot-plug event
    int m_skipFrames = 0;

    int m_reconnectPort = 0;    // while reopening a lost device
    int64_t m_retryDueNs = -1;  // the next attempt to reopen it
    std::unique_ptr<PortReconnect> m_reconnect;
    DeviceSourceFactory m_devices;
    QFileSystemWatcher m_portLinks;

    int64_t m_openedNs = 0;  // when the open port was opened
    bool m_stale = true;
    int64_t m_staleAfterNs = kStaleAfterNs;
    int64_t m_statusDueNs = -1;  // the next status refresh; < 0: none due
    int64_t m_logDueNs = -1;     // the next log drain; < 0: none due
    LinkMeter m_meter;
    double m_framesPerSecond = 0;
    std::string m_statusText;
    bool m_shutDown = false;

    CaptureRecorder m_recorder;
    std::string m_recordingPath;
    int64_t m_recordingStartNs = 0;

    RemoteWatch m_remote;
    StreamShare m_share;
    std::unique_ptr<SessionAlarms> m_alarms;
    std::unique_ptr<AlarmRecording> m_alarmRecording;
    std::unique_ptr<SessionArchive> m_archive;
    int64_t m_alarmDueNs = -1;  // the alarms' deadline the timer was last set for

    std::unique_ptr<RecordingPlayback> m_playback;
    int m_livePort = 0;                               // the port Back to Live reopens
    std::optional<RemoteSourceOptions> m_liveRemote;  // or the remote stream it watches again
    DashLink::State m_liveLink = {};                  // the live link as the recording found it
    int64_t m_meterDueNs = -1;                        // while playing: the meter's next sample
    int64_t m_playedNs = INT64_MIN;  // while playing: where the alarms were last given the clock
};
