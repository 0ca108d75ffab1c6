#include "session/source_switch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/diag.h"
#include "comm/playback_clock.h"
#include "comm/port_open.h"
#include "platform/clock.h"
#include "platform/config_folder.h"
#include "platform/port_names.h"
#include "session/playback_status.h"
#include "session/receive_path.h"
#include "session/session_loop.h"

namespace {

// A device that announces its return is still tried now and then, in case its port link was
// pointed elsewhere meanwhile; one that does not is tried once a second.
constexpr int64_t kAnnouncedRetryNs = 5'000'000'000;
constexpr int64_t kUnannouncedRetryNs = 1'000'000'000;

std::string ComName(int n) { return "COM" + std::to_string(n); }

// The same device node, links followed: a choice of the device open now reopens it.
bool SameDevice(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_rdev == second.st_rdev && first.st_ino == second.st_ino &&
           first.st_dev == second.st_dev;
}

}  // namespace

SourceSwitch::SourceSwitch(ReceivePath& receive, SessionLoop& loop)
    : m_receive(receive), m_loop(loop), m_clock(&MonotonicNs), m_devices(&MakeUdevSerialDevices) {}

SourceSwitch::~SourceSwitch() { Shutdown(); }

void SourceSwitch::WatchPortLinks() {
    const std::string links = PortLinkFolder();
    if (links.empty() || !MakeFolders(links) || !m_portLinks.Open(links)) return;
    m_loop.Watch(m_portLinks.fd(), [this] {
        if (m_portLinks.TakeEvents()) OnPortLinksChanged();
    });
}

void SourceSwitch::Emit(SourceEvent::Kind kind, SourceKind source, int64_t clockNs) {
    SourceEvent event;
    event.kind = kind;
    event.source = source;
    event.clockNs = clockNs;
    Emit(event);
}

void SourceSwitch::Emit(const SourceEvent& event) {
    for (const Listener& listener : m_listeners) listener(event);
}

void SourceSwitch::Say(const std::string& text) {
    if (m_log) m_log(text);
}

int SourceSwitch::markedPort() const {
    if (openPort() != 0) return m_port;
    if (m_reconnectPort != 0) return m_reconnectPort;
    return playingRecording() && !m_live.remote ? m_live.port : 0;
}

PortState SourceSwitch::portState() const {
    if (m_reconnectPort != 0) return PortState::kLost;
    if (m_kind == SourceKind::kPort || m_kind == SourceKind::kRemote ||
        m_kind == SourceKind::kStream)
        return PortState::kOpen;
    return m_lastError != 0 ? PortState::kFailed : PortState::kClosed;
}

int64_t SourceSwitch::Now() const {
    return m_player != nullptr ? m_player->status().positionNs : m_clock();
}

int64_t SourceSwitch::StreamNow() const {
    if (m_player == nullptr) return m_clock();
    // The status first: a landing it shows has been counted by then. Its clock holds only
    // once the player counts every jump taken as landed: between handing a jump over and
    // counting it the player still tells the place it left.
    const CapturePlayer::Status status = m_player->status();
    if (m_receive.jumpsDelivered() == m_jumpsTold && m_jumpsBase + status.jumps == m_jumpsTold)
        m_streamNs = status.clockNs;
    return m_streamNs;
}

int64_t SourceSwitch::SteadyTimeOf(int64_t streamNs) const {
    return m_player == nullptr ? streamNs : -1;
}

std::string SourceSwitch::StatusText(const Figures& f) {
    const std::string recording = RecordingSuffix(f.recording, f.recordingForNs);
    if (m_player != nullptr) {
        const CapturePlayer::Status status = m_player->status();
        const CaptureIndex& index = *m_recording.index;
        PlaybackLine line;
        const std::size_t slash = m_recording.path.rfind('/');
        line.file =
            slash == std::string::npos ? m_recording.path : m_recording.path.substr(slash + 1);
        line.positionNs = status.positionNs - index.firstNs();
        line.durationNs = index.lastNs() - index.firstNs();
        line.speed = status.speed;
        line.playing = status.playing;
        line.atEnd = status.atEnd;
        return PlaybackStatusText(line) + recording;
    }
    if (m_kind == SourceKind::kRemote) {
        const RemoteStatus remote = m_remote.status();
        // Broker gone, broker back, publisher gone: the moments the event log keeps.
        if (m_remote.StateChanged(remote)) Say(m_remote.Title() + ": " + remote.state);
        RemoteLine line;
        line.title = m_remote.Title();
        line.state = remote.state;
        line.stale = f.stale;
        line.quietForNs = f.quietForNs;
        line.framesPerSecond = f.framesPerSecond;
        line.hasDelay = remote.hasDelay;
        line.delayNs = remote.delayNs;
        line.damagedLastMinute = f.damagedLastMinute;
        line.gapsLastMinute = f.gapsLastMinute;
        return RemoteStatusLineText(line) + recording;
    }
    StatusLine status;
    status.state = portState();
    status.comPort = markedPort() != 0 ? markedPort() : m_wantedPort;
    if (status.state != PortState::kClosed) status.device = m_device;
    status.error = m_lastError;
    status.stale = f.stale;
    status.quietForNs = f.quietForNs;
    status.framesPerSecond = f.framesPerSecond;
    status.damagedLastMinute = f.damagedLastMinute;
    status.gapsLastMinute = f.gapsLastMinute;
    status.recording = f.recording;
    status.recordingForNs = f.recordingForNs;
    return StatusLineText(status);
}

bool SourceSwitch::StartPort(int n, PortOpening& opening) {
    const auto path = m_portPaths.find(n);
    opening = ::OpenPort(path != m_portPaths.end() ? path->second : ComName(n));
    return StartOpened(n, opening);
}

bool SourceSwitch::StartOpened(int n, PortOpening& opening) {
    m_device = opening.device;
    if (opening.source != nullptr && m_ready && !m_ready()) return false;
    SourceEnd startError;
    if (opening.source != nullptr) m_receive.StreamStarts();
    if (opening.source != nullptr && !opening.source->Start(m_receive, startError)) {
        opening.failure = SerialFailure{"pthread_create", startError.error};
        opening.source.reset();
    }
    if (opening.source == nullptr) {
        m_lastError = opening.failure.error != 0 ? opening.failure.error : EIO;
        return false;
    }
    m_throughLink = opening.throughLink && m_portPaths.count(n) == 0;
    m_source = std::move(opening.source);
    m_kind = SourceKind::kPort;
    m_port = n;
    m_lastError = 0;
    m_openedNs = m_clock();
    m_announced = !m_device.empty() && m_devices()->Announces(m_device);
    return true;
}

void SourceSwitch::ReportFailure(int n, const PortOpening& opening, PortFailure* failure) {
    const std::string problem = DescribeFailure(opening);
    Say(ComName(n) + ": " + problem);
    if (failure != nullptr)
        *failure = PortFailure{n, m_device, problem, opening.advice, m_lastError};
}

bool SourceSwitch::OpenPort(int n, PortFailure* failure, const std::function<bool()>& ready) {
    if (m_shutDown) return false;
    CloseSource();
    m_wantedPort = n;
    if (m_startupPort == 0) m_startupPort = n;
    PortOpening opening;
    m_ready = ready;
    const bool started = StartPort(n, opening);
    m_ready = nullptr;
    if (!started && opening.source != nullptr) return false;  // `ready` said no
    if (!started) {
        ReportFailure(n, opening, failure);
        Emit(SourceEvent::Kind::kFailed, SourceKind::kPort, m_clock());
        return false;
    }
    Say("opened " + ComName(n) + " (" + m_device + ") at " + DescribeLine(kDashboardLine));
    Emit(SourceEvent::Kind::kOpened, SourceKind::kPort, m_openedNs);
    return true;
}

bool SourceSwitch::OpenPortAt(int n, const std::string& device, int& linkError,
                              PortFailure* failure) {
    linkError = 0;
    if (m_shutDown) return false;
    // The device open now, chosen again, is closed and reopened as a menu choice would.
    const bool reopen = m_kind == SourceKind::kPort && SameDevice(device, m_device);
    PortOpening opening;
    if (!reopen) {
        opening = ::OpenPort(device);
        if (opening.source == nullptr) {
            // The port that works stays open, and COM n keeps its link.
            const int error = opening.failure.error != 0 ? opening.failure.error : EIO;
            const std::string problem = DescribeFailure(opening);
            Say(ComName(n) + ": " + problem);
            if (failure != nullptr)
                *failure = PortFailure{n, opening.device, problem, opening.advice, error};
            return false;
        }
    }
    CloseSource();
    m_wantedPort = n;
    if (reopen) opening = ::OpenPort(device);
    const auto saved = m_portPaths.find(n);
    std::optional<std::string> path;
    if (saved != m_portPaths.end()) path = saved->second;
    m_portPaths[n] = device;
    const bool open = StartOpened(n, opening);
    m_portPaths.erase(n);
    if (path) m_portPaths[n] = *path;
    if (!open) {
        ReportFailure(n, opening, failure);
        Emit(SourceEvent::Kind::kFailed, SourceKind::kPort, m_clock());
        return false;
    }
    Say("opened " + ComName(n) + " (" + m_device + ") at " + DescribeLine(kDashboardLine));
    if (!WritePortLink(n, device)) {
        linkError = errno != 0 ? errno : EIO;
    } else {
        // From here on COM n means its link, and a lost device is looked for behind it.
        m_portPaths.erase(n);
        m_throughLink = true;
    }
    Emit(SourceEvent::Kind::kOpened, SourceKind::kPort, m_openedNs);
    return true;
}

void SourceSwitch::ClosePort() {
    CloseSource();
    m_wantedPort = 0;
    m_lastError = 0;
    Emit(SourceEvent::Kind::kClosed, SourceKind::kNone, m_clock());
}

void SourceSwitch::CloseSource() {
    const SourceKind kind = m_kind;
    if (kind == SourceKind::kRecording) {
        CloseRecording(true);
        return;
    }
    if (m_reconnectPort != 0) {
        // A lost port's session ends here too.
        EndReconnecting();
        Emit(SourceEvent::Kind::kClosed, SourceKind::kPort, m_clock());
        return;
    }
    if (m_source == nullptr) return;
    m_source->Stop();
    m_source.reset();
    m_remoteSource = nullptr;
    m_remote.Attach(nullptr);
    m_kind = SourceKind::kNone;
    // Whatever the stopped source reported is of no interest now.
    SourceEnd ignored;
    m_receive.TakeEnd(ignored);
    if (kind == SourceKind::kRemote) {
        Say("closed " + m_remote.Title());
    } else if (kind == SourceKind::kPort) {
        Say("closed " + ComName(m_port));
        m_port = 0;
    }
    Emit(SourceEvent::Kind::kClosed, kind, m_clock());
}

void SourceSwitch::CloseRecording(bool forgetLive) {
    if (m_player == nullptr) return;
    const int64_t at = m_player->status().positionNs;
    const std::string path = m_recording.path;
    m_source->Stop();
    m_source.reset();
    m_player = nullptr;
    m_kind = SourceKind::kNone;
    m_recording = {};
    ReceivePath::Jump ignored;
    m_receive.TakeJump(ignored);
    SourceEnd ended;
    m_receive.TakeEnd(ended);
    // The live stream's packets are on another clock: the history starts afresh, and the
    // link goes on from where the live stream left it.
    m_receive.Restart(&m_liveLink);
    if (forgetLive) m_live = {};
    Say("stopped playing " + path);
    Emit(SourceEvent::Kind::kClosed, SourceKind::kRecording, at);
}

bool SourceSwitch::OpenRemote(RemoteSourceOptions options, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    const int previous = markedPort() != 0 ? markedPort() : m_wantedPort;
    CloseSource();
    m_wantedPort = 0;
    m_lastError = 0;
    // One robot's status is enough for the status line; the chooser keeps its own list.
    options.listNames = false;
    m_remote.Describe(options);
    const std::string title = m_remote.Title();
    auto source = std::make_unique<RemoteSource>(std::move(options));
    SourceEnd failure;
    m_receive.StreamStarts();
    if (!source->Start(m_receive, failure)) {
        error = failure.what;
        Say(title + ": " + error);
        if (previous == 0 || !OpenPort(previous)) {
            Emit(SourceEvent::Kind::kFailed, SourceKind::kRemote, m_clock());
        }
        return false;
    }
    m_remoteSource = source.get();
    m_remote.Attach(m_remoteSource);
    m_source = std::move(source);
    m_kind = SourceKind::kRemote;
    m_openedNs = m_clock();
    Say("watching " + title);
    Emit(SourceEvent::Kind::kOpened, SourceKind::kRemote, m_openedNs);
    return true;
}

bool SourceSwitch::OpenRecording(RecordingFile file, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    if (playingRecording()) {
        CloseRecording(false);
        m_receive.Restart();
    } else {
        // What Back to Live opens: the live source, else what the start-up choices named.
        m_live = {};
        if (m_kind == SourceKind::kRemote) {
            m_live.remote = m_remote.options();
        } else {
            m_live.port = markedPort() != 0 ? markedPort() : m_wantedPort;
        }
        CloseSource();
        m_receive.SaveLink(m_liveLink);
        m_receive.Restart();
    }
    auto player = std::make_unique<CapturePlayer>(file.path, file.index);
    player->SetNotify([this] {
        m_playerNotice.store(true);
        m_loop.Wake();
    });
    m_jumpsTold = m_receive.jumpsDelivered();
    m_jumpsBase = m_jumpsTold;
    m_streamNs = file.index->firstNs();
    SourceEnd startError;
    if (!player->Start(m_receive, startError)) {
        error = startError.what;
        // Nothing plays now (an open recording was closed first): back to the live stream.
        m_receive.Restart(&m_liveLink);
        Live live = std::exchange(m_live, {});
        if (!OpenLive(std::move(live), nullptr)) {
            Emit(SourceEvent::Kind::kFailed, SourceKind::kRecording, m_clock());
        }
        return false;
    }
    m_player = player.get();
    m_source = std::move(player);
    m_kind = SourceKind::kRecording;
    m_recording = std::move(file);
    m_openedNs = m_recording.index->firstNs();
    Say("playing " + m_recording.path);
    Emit(SourceEvent::Kind::kOpened, SourceKind::kRecording, m_openedNs);
    return true;
}

void SourceSwitch::BackToLive(PortFailure* failure) {
    if (!playingRecording()) return;
    Live live = std::exchange(m_live, {});
    CloseRecording(true);
    if (!OpenLive(std::move(live), failure)) {
        Emit(SourceEvent::Kind::kClosed, SourceKind::kNone, m_clock());
    }
}

bool SourceSwitch::OpenLive(Live live, PortFailure* failure) {
    if (live.remote) {
        std::string error;
        // A failure is in the link's log (OpenRemote writes it) and the status line.
        OpenRemote(std::move(*live.remote), error);
        return true;
    }
    const int port = live.port != 0 ? live.port : m_startupPort;
    if (port == 0) return false;
    OpenPort(port, failure);
    return true;
}

void SourceSwitch::SetLivePort(int n) {
    m_live = {};
    m_live.port = n;
    if (m_startupPort == 0) m_startupPort = n;
}

bool SourceSwitch::OpenLivePort(int n, PortFailure* failure) {
    if (!playingRecording()) return OpenPort(n, failure);
    SetLivePort(n);
    return true;
}

void SourceSwitch::SetLiveRemote(RemoteSourceOptions options) {
    m_live = {};
    m_live.remote = std::move(options);
}

void SourceSwitch::Shutdown() {
    if (m_shutDown) return;
    CloseSource();
    m_shutDown = true;
    if (m_portLinks.fd() >= 0) m_loop.Unwatch(m_portLinks.fd());
}

void SourceSwitch::OnWake() {
    if (m_shutDown) return;
    ReceivePath::Jump jump;
    if (m_player != nullptr && m_receive.TakeJump(jump)) {
        m_jumpsTold = jump.count;
        m_streamNs = jump.positionNs;
        SourceEvent event;
        event.kind = SourceEvent::Kind::kJumped;
        event.source = SourceKind::kRecording;
        event.clockNs = jump.positionNs;
        event.jump = jump.kind;
        Emit(event);
    }
    SourceEnd end;
    if (m_receive.TakeEnd(end)) OnSourceEnded(end);
}

bool SourceSwitch::OpenStream(std::unique_ptr<ReadSource> source, std::string& error) {
    if (m_shutDown) {
        error = "ending";
        return false;
    }
    CloseSource();
    SourceEnd failure;
    m_receive.StreamStarts();
    if (!source->Start(m_receive, failure)) {
        error = failure.what;
        Emit(SourceEvent::Kind::kFailed, SourceKind::kStream, m_clock());
        return false;
    }
    m_source = std::move(source);
    m_kind = SourceKind::kStream;
    m_openedNs = m_clock();
    Emit(SourceEvent::Kind::kOpened, SourceKind::kStream, m_openedNs);
    return true;
}

void SourceSwitch::OnSourceEnded(const SourceEnd& end) {
    if (m_kind == SourceKind::kStream) {
        m_source->Stop();
        m_source.reset();
        m_kind = SourceKind::kNone;
        SourceEvent event;
        event.kind = SourceEvent::Kind::kLost;
        event.source = SourceKind::kStream;
        event.clockNs = m_clock();
        event.end = end;
        Emit(event);
        return;
    }
    if (m_kind != SourceKind::kPort) return;
    const int n = m_port;
    // The ordinary close: the ended reader is joined and the dead device let go at once, so
    // the kernel may give a replugged adapter its old node again.
    m_source->Stop();
    m_source.reset();
    m_kind = SourceKind::kNone;
    m_port = 0;
    SourceEvent event;
    event.kind = SourceEvent::Kind::kLost;
    event.source = SourceKind::kPort;
    event.clockNs = m_clock();
    event.end = end;
    if (!m_reconnect) {
        Say(ComName(n) + " lost (" + end.what + ")");
        Emit(event);
        return;
    }
    Say(ComName(n) + " lost (" + end.what + "); reconnecting");
    m_reconnectPort = n;
    m_lostDevices = m_devices();
    const int fd = m_announced ? m_lostDevices->EventFd() : -1;
    if (fd >= 0) {
        m_loop.Watch(fd, [this] {
            if (m_lostDevices != nullptr && m_lostDevices->TakeEvents()) TryReopen();
        });
    }
    m_retryDueNs = m_clock() + (fd >= 0 ? kAnnouncedRetryNs : kUnannouncedRetryNs);
    Emit(event);
}

void SourceSwitch::OnClock(int64_t nowNs) {
    if (m_retryDueNs >= 0 && nowNs >= m_retryDueNs) TryReopen();
}

void SourceSwitch::TryReopen() {
    const int n = m_reconnectPort;
    if (n == 0 || m_shutDown) return;
    const bool announced = m_lostDevices != nullptr && m_lostDevices->EventFd() >= 0 && m_announced;
    m_retryDueNs = m_clock() + (announced ? kAnnouncedRetryNs : kUnannouncedRetryNs);
    // A device behind a port link comes back behind that link: while the link is gone (a
    // simulator removes its link when it ends) COMn would mean /dev/ttyS<n-1>, another device.
    PortOpening opening;
    if ((!m_throughLink || HasPortLink(n)) && StartPort(n, opening)) {
        EndReconnecting();
        Say("reopened " + ComName(n) + " (" + m_device + ")");
        Emit(SourceEvent::Kind::kBack, SourceKind::kPort, m_openedNs);
    }
}

void SourceSwitch::EndReconnecting() {
    if (m_lostDevices != nullptr && m_lostDevices->EventFd() >= 0)
        m_loop.Unwatch(m_lostDevices->EventFd());
    m_lostDevices.reset();
    m_reconnectPort = 0;
    m_retryDueNs = -1;
}

void SourceSwitch::OnPortLinksChanged() {
    // A recording plays until Back to Live; the port's link is looked at then.
    if (playingRecording() || m_shutDown) return;
    const int n = markedPort() != 0 ? markedPort() : m_wantedPort;
    if (n == 0 || m_portPaths.count(n) != 0 || !HasPortLink(n)) return;
    if (portState() == PortState::kLost) {
        TryReopen();
        return;
    }
    // COMn meant /dev/ttyS<n-1> (or nothing) until its link appeared: now it means the link.
    const bool wrongDevice = m_kind == SourceKind::kPort && !m_throughLink;
    if (!wrongDevice && portState() != PortState::kFailed) return;
    CloseSource();
    PortOpening opening;
    if (!StartPort(n, opening)) {
        Emit(SourceEvent::Kind::kFailed, SourceKind::kPort, m_clock());
        return;
    }
    Say("opened " + ComName(n) + " (" + m_device + ") at " + DescribeLine(kDashboardLine) +
        ": its port link appeared");
    Emit(SourceEvent::Kind::kOpened, SourceKind::kPort, m_openedNs);
}
