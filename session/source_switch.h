// The source switch: the one source of bytes a session holds at a time, and everything about
// what it is. It owns the ReadSource (a serial port COM n and the device it led to, a remote
// stream and its options, a recording being played and its index), knows what "Back to Live"
// returns to while a recording plays, and keeps the port's reconnect policy: a device that
// went away is tried again (at once when the device manager announces one, else once a
// second; behind its port link while it has one), and a COM name follows its port link once
// the link appears. Every source it starts delivers into the session's receive path.
//
// The session's parts follow it instead of being called from every branch: they subscribe to
// its events (opened, closed, lost, back, jumped, and an open that failed) and ask it what the
// stream is and what time it is on the stream's clock: the monotonic one live, the
// recording's while one plays (a pause stops it, a seek moves it). It writes the link's event
// log lines ("opened COM1 (/dev/ttyUSB0) at 19200 8N1", "closed COM1", "playing FILE").
//
// Plain C++: the window runs it on Qt's event loop, orvane-tool on poll(2), through
// SessionLoop. Owner's thread only; the sources' threads reach the receive path, never this.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/capture_index.h"
#include "comm/capture_player.h"
#include "comm/port_open.h"
#include "comm/read_source.h"
#include "comm/remote_source.h"
#include "platform/folder_watch.h"
#include "platform/serial_devices.h"
#include "session/link_status.h"
#include "session/remote_watch.h"

class ReceivePath;
class SessionLoop;

// A port that failed to open, as the user is to be told.
struct PortFailure {
    int port = 0;         // n of COMn
    std::string device;   // where it led
    std::string problem;  // "Could not open /dev/ttyS2: No such file or directory."
    std::string advice;   // what to do; may be empty
    int error = 0;        // errno value
};

// A capture read and indexed, ready to play.
struct RecordingFile {
    std::string path;
    std::shared_ptr<const CaptureIndex> index;
};

enum class SourceKind {
    kNone,
    kPort,
    kRemote,
    kRecording,
    kStream,  // one the owner made (orvane-tool publish's simulator, a capture at its pace)
};

struct SourceEvent {
    enum class Kind {
        kOpened,  // a source started (a port, a remote stream, a recording)
        kClosed,  // it stopped, as asked (another source was chosen, the port closed)
        kLost,    // a port's device went away; it is being reopened (or, not reconnecting, not)
        kBack,    // the lost device is open again: the same port session goes on
        kJumped,  // a recording jumped (ReadReceiver::OnJump)
        kFailed,  // an open failed; nothing runs
    };
    Kind kind;
    SourceKind source;  // the source it concerns
    // The source's clock at the event: kOpened where it starts (a recording at its first
    // record), kClosed where it stood, kJumped where it landed.
    int64_t clockNs = 0;
    SourceJump::Kind jump = SourceJump::Kind::kSeek;  // kJumped
    SourceEnd end;                                    // kLost: why it stopped
};

class SourceSwitch {
  public:
    using DeviceSourceFactory = std::function<std::unique_ptr<SerialDeviceSource>()>;
    using Clock = int64_t (*)();  // CLOCK_MONOTONIC in ns, the clock live packets are stamped with
    using Listener = std::function<void(const SourceEvent&)>;
    using Log = std::function<void(const std::string&)>;

    SourceSwitch(ReceivePath& receive, SessionLoop& loop);
    ~SourceSwitch();  // Shutdown
    SourceSwitch(const SourceSwitch&) = delete;
    SourceSwitch& operator=(const SourceSwitch&) = delete;

    // Listeners are told in the order they subscribed.
    void Subscribe(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void SetLog(Log log) { m_log = std::move(log); }
    // Seams: where the serial devices present come from (default: libudev), the clock.
    void SetDeviceSourceFactory(DeviceSourceFactory factory) { m_devices = std::move(factory); }
    std::unique_ptr<SerialDeviceSource> NewDeviceSource() const { return m_devices(); }
    void SetClock(Clock clock) { m_clock = clock; }
    // A lost device is reopened (the default), or left closed (a tool that ends with it).
    void SetReconnect(bool reconnect) { m_reconnect = reconnect; }
    // From now on COM n opens `path` instead of its port link or /dev/ttyS<n-1>.
    void SetPortPath(int n, const std::string& path) { m_portPaths[n] = path; }
    // Follows the port links' folder: COMn means its link once the link appears.
    void WatchPortLinks();

    // Ports. OpenPort closes whatever source is open, then opens COM n (through a path set
    // with SetPortPath, its port link, or /dev/ttyS<n-1>) and starts its reader; false with
    // `failure` filled when it cannot. OpenPortAt is Choose Device: it opens `device` as COM n
    // while the port open now stays open, and only once the new one is open closes the old one
    // and points COM n's port link at the device; a device that cannot be opened leaves the
    // port, its link and everything else as they were. `linkError`: the errno of a link that
    // could not be written (the port is open all the same), else 0.
    // `ready`, when given, runs once the device is open and before its reader starts (a
    // recorder makes its file then, so it holds every read); false from it closes the port
    // again and OpenPort returns false with `failure` untouched.
    bool OpenPort(int n, PortFailure* failure = nullptr, const std::function<bool()>& ready = {});
    bool OpenPortAt(int n, const std::string& device, int& linkError, PortFailure* failure);
    void ClosePort();
    // A remote stream in place of whatever source is open; false with `error` for a name or
    // options that cannot work (then the port open before is opened again).
    bool OpenRemote(RemoteSourceOptions options, std::string& error);
    // Plays `file` (paused at its first record) in place of the live source, which is
    // remembered for BackToLive, or of the recording that played. False with `error` when the
    // player cannot start; the live source is then opened again.
    bool OpenRecording(RecordingFile file, std::string& error);
    // Ends the recording and opens what was live before it, or the start-up port if nothing
    // was; `failure` of a port that did not open.
    void BackToLive(PortFailure* failure = nullptr);
    // What Back to Live opens, set while a recording plays (a settings file's port, the
    // start-up choices' port or remote stream): nothing opens now.
    void SetLivePort(int n);
    // A port a settings file names: opened now, or while a recording plays the one Back to
    // Live opens.
    bool OpenLivePort(int n, PortFailure* failure);
    void SetLiveRemote(RemoteSourceOptions options);
    // A source the owner made, in place of whatever is open; false with `error` when it does
    // not start. Its end is told as kLost.
    bool OpenStream(std::unique_ptr<ReadSource> source, std::string& error);
    // The owner is ending: the source stops, and nothing reopens.
    void Shutdown();

    // What the source is.
    SourceKind kind() const { return m_kind; }
    bool playingRecording() const { return m_kind == SourceKind::kRecording; }
    bool watchingRemote() const { return m_kind == SourceKind::kRemote; }
    // The open port's number, 0 when none; the one being reopened after its device went away.
    int openPort() const { return m_kind == SourceKind::kPort ? m_port : 0; }
    int reconnectPort() const { return m_reconnectPort; }
    // The port the CommPort menu marks and a save stores: the open one, the one being
    // reopened, or while a recording plays the port Back to Live opens; 0 when none.
    int markedPort() const;
    // The port asked for last (shown while closed or failed).
    int wantedPort() const { return m_wantedPort; }
    PortState portState() const;
    // The stream as the stale look sees it: a recording plays as an open port.
    PortState streamState() const { return playingRecording() ? PortState::kOpen : portState(); }
    // Where the open (or last tried) port led, links followed.
    const std::string& device() const { return m_device; }
    // errno of the last failed open, 0 when it opened.
    int lastError() const { return m_lastError; }
    const RemoteWatch& remote() const { return m_remote; }
    // The recording that plays: its player (null when none), file and index.
    CapturePlayer* player() const { return m_player; }
    const std::string& recordingPath() const { return m_recording.path; }
    const CaptureIndex* index() const { return m_recording.index.get(); }
    // When the source opened, on its clock.
    int64_t openedNs() const { return m_openedNs; }

    // The clocks. Now: the stream's position (the recording's where it plays, else the
    // monotonic clock). StreamNow: how far the reads have come on it, which the alarms run on;
    // it stands still while a jump has landed that OnWake has not told yet.
    // SteadyTimeOf: when the stream's clock reaches `streamNs`, on the monotonic clock, for
    // the session's deadline timer; -1 for a recording, whose playback's tick (ten a second
    // while it plays) looks at its clock, and which stands still while paused.
    int64_t Now() const;
    int64_t StreamNow() const;
    int64_t SteadyTimeOf(int64_t streamNs) const;
    int64_t MonotonicNow() const { return m_clock(); }

    // The status line's words for the stream ("COM1 → /dev/ttyUSB0 · receiving · ...", "remote
    // 1234 @ host:1883 · ...", "paused FILE · 00:12.3 of 02:31.0 · 1×") from the figures the
    // session measured; a remote stream's change of state is logged on the way.
    struct Figures {
        bool stale = false;
        int64_t quietForNs = 0;
        double framesPerSecond = 0;
        int damagedLastMinute = 0;
        int gapsLastMinute = 0;
        std::string recording;  // the file being recorded into; empty: none
        int64_t recordingForNs = 0;
    };
    std::string StatusText(const Figures& figures);
    // Whether the status line wants a refresh once a second (a live stream, a port being
    // reopened); a playing recording's position is refreshed by its playback's tick.
    bool StatusEverySecond() const { return m_kind != SourceKind::kRecording; }

    // The owner's wake: what the receive path kept (an end, a jump) turns into events.
    // TakePlayerNotice: the recording's player changed by itself since the last call (a jump
    // landed, the end was reached, reading failed).
    bool TakePlayerNotice() { return m_playerNotice.exchange(false); }
    void OnWake();
    // The reconnect's retries: when the clock is next wanted (monotonic), and the clock.
    int64_t NextDeadline() const { return m_retryDueNs; }
    void OnClock(int64_t nowNs);

  private:
    struct Live {
        int port = 0;
        std::optional<RemoteSourceOptions> remote;
    };

    void Emit(SourceEvent::Kind kind, SourceKind source, int64_t clockNs);
    void Emit(const SourceEvent& event);
    void Say(const std::string& text);
    // Opens and starts COM n; on success the port's fields describe it, else m_lastError.
    bool StartPort(int n, PortOpening& opening);
    bool StartOpened(int n, PortOpening& opening);
    std::function<bool()> m_ready;  // OpenPort's, while it runs
    void ReportFailure(int n, const PortOpening& opening, PortFailure* failure);
    // Stops whatever runs (closed events); a recording gives the live link back.
    void CloseSource();
    // `forgetLive`: what Back to Live would open is no longer wanted (another source comes).
    void CloseRecording(bool forgetLive);
    void OnSourceEnded(const SourceEnd& end);
    void TryReopen();
    void EndReconnecting();
    void OnPortLinksChanged();
    // Opens `live` again; false when it named nothing.
    bool OpenLive(Live live, PortFailure* failure);

    ReceivePath& m_receive;
    SessionLoop& m_loop;
    std::vector<Listener> m_listeners;
    Log m_log;
    Clock m_clock;
    DeviceSourceFactory m_devices;
    bool m_reconnect = true;
    bool m_shutDown = false;

    SourceKind m_kind = SourceKind::kNone;
    std::unique_ptr<ReadSource> m_source;
    int64_t m_openedNs = 0;

    std::map<int, std::string> m_portPaths;
    int m_port = 0;              // the open port
    int m_wantedPort = 0;        // the port asked for last
    int m_startupPort = 0;       // the first port asked for: Back to Live's when nothing was live
    int m_lastError = 0;         // errno of the last failed open, 0 when it opened
    std::string m_device;        // where the last open led
    bool m_throughLink = false;  // the open port went through its port link
    bool m_announced = false;    // the open device comes back as a hot-plug event

    int m_reconnectPort = 0;                            // while reopening a lost device
    int64_t m_retryDueNs = -1;                          // the next attempt to reopen it
    std::unique_ptr<SerialDeviceSource> m_lostDevices;  // the hot-plug notices while it is lost
    FolderWatch m_portLinks;

    RemoteWatch m_remote;
    RemoteSource* m_remoteSource = nullptr;  // m_source while a remote stream is watched

    RecordingFile m_recording;
    CapturePlayer* m_player = nullptr;  // m_source while a recording plays
    // The jumps of the receive path this switch has told, and the stream's clock as it told
    // it: the clock stands there while a jump waits to be told.
    uint64_t m_jumpsTold = 0;
    uint64_t m_jumpsBase = 0;                 // the receive path's jumps when the player started
    std::atomic<bool> m_playerNotice{false};  // set on the player's thread
    mutable int64_t m_streamNs = 0;
    Live m_live;                      // what Back to Live opens
    DashLink::State m_liveLink = {};  // the live link as the recording found it
};
