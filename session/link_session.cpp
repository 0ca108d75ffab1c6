#include "session/link_session.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/diag.h"
#include "comm/port_open.h"
#include "platform/config_folder.h"
#include "platform/port_names.h"
#include "session/port_reconnect.h"
#include "session/receive_path.h"
#include "session/thread_wake.h"
#include "settings/display_rate.h"

namespace {

// The log is drained this long after its first waiting line: a talkative packet log costs a
// few batches a second, not a wake per line.
constexpr int64_t kLogDrainNs = 100'000'000;
// The status line's figures change once a second.
constexpr int64_t kStatusEveryNs = kSecondNs;

int64_t MonotonicNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

int64_t RealtimeNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::string ComName(int n) { return "COM" + std::to_string(n); }

}  // namespace

LinkSession::LinkSession(QObject* parent)
    : QObject(parent), m_clock(&MonotonicNs), m_link(m_display), m_devices(&MakeUdevSerialDevices) {
    m_wake = std::make_unique<ThreadWake>([this] { OnWake(); }, this);
    m_receive =
        std::make_unique<ReceivePath>(m_link, m_display, m_history, [this] { m_wake->Post(); });
    m_display.SetWake([this] { m_wake->Post(); });
    m_link.SetPacketHistory(&m_history);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] { OnDeadline(); });
    // A COM name means its port link once the link appears (a simulator started after the
    // dashboard): the folder of the links is watched for it.
    const std::string links = PortLinkFolder();
    if (!links.empty() && MakeFolders(links)) m_portLinks.addPath(QString::fromStdString(links));
    connect(&m_portLinks, &QFileSystemWatcher::directoryChanged, this,
            [this] { OnPortLinksChanged(); });
    RefreshStatus(Now());
}

LinkSession::~LinkSession() {
    Shutdown();
    if (recording()) StopRecording();
}

void LinkSession::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    EndReconnecting();
    StopSource();
    m_port = 0;
    m_display.Close();
    m_deadline.stop();
}

void LinkSession::SetDeviceSourceFactory(DeviceSourceFactory factory) {
    m_devices = std::move(factory);
}

PortState LinkSession::portState() const {
    if (m_reconnectPort != 0) return PortState::kLost;
    if (m_port != 0) return PortState::kOpen;
    return m_lastError != 0 ? PortState::kFailed : PortState::kClosed;
}

int64_t LinkSession::lastAcceptNs() const {
    const uint64_t count = m_history.Count();
    PacketHistory::Entry newest;
    if (count == 0 || !m_history.Read(count - 1, newest)) return -1;
    return newest.timeNs;
}

bool LinkSession::IsStale(int64_t nowNs) const {
    return ::IsStale(portState(), lastAcceptNs(), nowNs, m_staleAfterNs);
}

void LinkSession::LogEvent(const std::string& text) {
    Trace("%s\n", text.c_str());
    m_log.Append(RealtimeNs(), text);
}

bool LinkSession::StartPort(int n, PortOpening& opening) {
    const auto path = m_portPaths.find(n);
    opening = ::OpenPort(path != m_portPaths.end() ? path->second : ComName(n));
    m_device = opening.device;
    m_throughLink = opening.throughLink && path == m_portPaths.end();
    SourceEnd startError;
    if (opening.source != nullptr && !opening.source->Start(*m_receive, startError)) {
        opening.failure = SerialFailure{"pthread_create", startError.error};
        opening.source.reset();
    }
    if (opening.source == nullptr) {
        m_lastError = opening.failure.error != 0 ? opening.failure.error : EIO;
        return false;
    }
    m_source = std::move(opening.source);
    m_port = n;
    m_lastError = 0;
    m_openedNs = Now();
    m_meter.Start(LinkMeter::Take(m_link, m_openedNs));
    m_announced = !m_device.empty() && m_devices()->Announces(m_device);
    return true;
}

void LinkSession::PortChanged() {
    const int64_t now = Now();
    NoteStale(now);
    RefreshStatus(now);
    ScheduleDeadline();
    emit portChanged();
}

bool LinkSession::OpenPort(int n, Failures failures) {
    if (m_shutDown) return false;
    EndReconnecting();
    StopSource();
    m_wantedPort = n;
    PortOpening opening;
    if (!StartPort(n, opening)) {
        const std::string problem = DescribeFailure(opening);
        LogEvent(ComName(n) + ": " + problem);
        PortChanged();
        if (failures == Failures::kReport) {
            emit openFailed(PortFailure{n, m_device, problem, opening.advice, m_lastError});
        }
        return false;
    }
    LogEvent("opened " + ComName(n) + " (" + m_device + ") at " + DescribeLine(kDashboardLine));
    PortChanged();
    return true;
}

bool LinkSession::OpenPortAt(int n, const std::string& device, int& linkError) {
    linkError = 0;
    const auto previous = m_portPaths.find(n);
    const std::string saved = previous != m_portPaths.end() ? previous->second : std::string();
    const bool hadPath = previous != m_portPaths.end();
    m_portPaths[n] = device;
    const bool open = OpenPort(n, Failures::kReport);
    m_portPaths.erase(n);
    if (!open) {
        if (hadPath) m_portPaths[n] = saved;
        return false;
    }
    if (!WritePortLink(n, device)) {
        linkError = errno != 0 ? errno : EIO;
        if (hadPath) m_portPaths[n] = saved;
        return true;
    }
    // From here on COM n means its link, and a lost device is looked for behind it.
    m_throughLink = true;
    return true;
}

void LinkSession::ClosePort() {
    EndReconnecting();
    StopSource();
    m_wantedPort = 0;
    m_lastError = 0;
    PortChanged();
}

void LinkSession::StopSource() {
    if (m_source == nullptr) return;
    m_source->Stop();
    m_source.reset();
    // Whatever the stopped source reported is of no interest now.
    SourceEnd ignored;
    m_receive->TakeEnd(ignored);
    if (m_port != 0) LogEvent("closed " + ComName(m_port));
    m_port = 0;
}

void LinkSession::OnWake() {
    if (m_shutDown) return;
    const int64_t now = Now();
    // Lamps or read-outs may have changed; a look that finds nothing costs a store and two
    // exchanges.
    emit displayChanged();
    if (m_display.logPending() && m_logDueNs < 0) {
        m_logDueNs = now + kLogDrainNs;
        ScheduleDeadline();
    }
    if (m_receive->TakeLiveArrived()) {
        NoteStale(now);
        RefreshStatus(now);
        ScheduleDeadline();
    }
    SourceEnd end;
    if (m_receive->TakeEnd(end)) OnSourceEnded(end);
}

void LinkSession::OnSourceEnded(const SourceEnd& end) {
    const int n = m_port;
    if (n == 0) return;
    LogEvent(ComName(n) + " lost (" + end.what + "); reconnecting");
    const bool announced = m_announced;
    // The ordinary close: the ended reader is joined and the dead device let go at once, so
    // the kernel may give a replugged adapter its old node again.
    m_source->Stop();
    m_source.reset();
    m_port = 0;
    m_reconnectPort = n;
    m_reconnect = std::make_unique<PortReconnect>(m_devices(), announced, [this] { TryReopen(); });
    m_retryDueNs = Now() + int64_t{m_reconnect->retryMs()} * 1'000'000;
    PortChanged();
}

void LinkSession::TryReopen() {
    const int n = m_reconnectPort;
    if (n == 0) return;
    m_retryDueNs = Now() + int64_t{m_reconnect->retryMs()} * 1'000'000;
    // A device behind a port link comes back behind that link: while the link is gone (a
    // simulator removes its link when it ends) COMn would mean /dev/ttyS<n-1>, another device.
    PortOpening opening;
    if ((!m_throughLink || HasPortLink(n)) && StartPort(n, opening)) {
        EndReconnecting();
        LogEvent("reopened " + ComName(n) + " (" + m_device + ")");
        PortChanged();
        return;
    }
    ScheduleDeadline();
}

void LinkSession::OnPortLinksChanged() {
    const int n = markedPort() != 0 ? markedPort() : m_wantedPort;
    if (n == 0 || m_portPaths.count(n) != 0 || !HasPortLink(n)) return;
    if (portState() == PortState::kLost) {
        TryReopen();
        return;
    }
    // COMn meant /dev/ttyS<n-1> (or nothing) until its link appeared: now it means the link.
    const bool wrongDevice = portState() == PortState::kOpen && !m_throughLink;
    if (!wrongDevice && portState() != PortState::kFailed) return;
    StopSource();
    PortOpening opening;
    if (StartPort(n, opening)) {
        LogEvent("opened " + ComName(n) + " (" + m_device + ") at " + DescribeLine(kDashboardLine) +
                 ": its port link appeared");
    }
    PortChanged();
}

void LinkSession::EndReconnecting() {
    m_reconnect.reset();
    m_reconnectPort = 0;
    m_retryDueNs = -1;
}

void LinkSession::SetSkipFrames(unsigned value) {
    m_skipFrames = DisplayRateSetting(value);
    g_skipFrames.store(m_skipFrames, std::memory_order_relaxed);
    emit displayRateChanged(m_skipFrames);
}

void LinkSession::ResetCounters() {
    m_link.ResetStats();
    m_meter.Start(LinkMeter::Take(m_link, Now()));
    LogEvent("counters reset");
    RefreshStatus(Now());
}

void LinkSession::AddReadTap(ReadTap* tap) { m_receive->AddTap(tap); }

void LinkSession::RemoveReadTap(ReadTap* tap) { m_receive->RemoveTap(tap); }

bool LinkSession::StartRecording(const std::string& path, int& error) {
    if (!m_recorder.Start(path, error)) return false;
    m_recordingPath = path;
    AddReadTap(&m_recorder);
    Trace("LinkSession: recording to %s\n", path.c_str());
    RefreshStatus(Now());
    ScheduleDeadline();
    emit recordingChanged();
    return true;
}

int LinkSession::StopRecording() {
    if (!recording()) return 0;
    RemoveReadTap(&m_recorder);
    const int error = m_recorder.Stop();
    Trace("LinkSession: %llu reads recorded to %s\n",
          static_cast<unsigned long long>(m_recorder.records()), m_recordingPath.c_str());
    RefreshStatus(Now());
    ScheduleDeadline();
    emit recordingChanged();
    return error;
}

void LinkSession::NoteStale(int64_t nowNs) {
    const bool stale = IsStale(nowNs);
    // While stale, the first packet that arrives wakes the window at once.
    if (stale && m_port != 0) m_receive->AskForLiveNotice();
    if (stale == m_stale) return;
    m_stale = stale;
    emit staleChanged(stale);
}

void LinkSession::RefreshStatus(int64_t nowNs) {
    const bool live = m_port != 0 || m_reconnectPort != 0 || recording();
    m_statusDueNs = live ? nowNs + kStatusEveryNs : -1;
    m_meter.Add(LinkMeter::Take(m_link, nowNs));
    m_framesPerSecond = m_port != 0 ? FramesInLastSecond(m_history, nowNs) : 0;

    StatusLine status;
    status.state = portState();
    status.comPort = markedPort() != 0 ? markedPort() : m_wantedPort;
    if (status.state != PortState::kClosed) status.device = m_device;
    status.error = m_lastError;
    status.stale = m_stale;
    const int64_t last = lastAcceptNs();
    status.quietForNs = nowNs - std::max(last, m_openedNs);
    status.framesPerSecond = m_framesPerSecond;
    status.damagedLastMinute = m_meter.DamagedLastMinute();
    status.gapsLastMinute = m_meter.GapsLastMinute();
    std::string text = StatusLineText(status);
    if (text == m_statusText) return;
    m_statusText = std::move(text);
    emit statusChanged();
}

void LinkSession::DrainLog() {
    m_logDueNs = -1;
    uint64_t lost = 0;
    std::vector<LogLine> lines = m_display.TakeLogLines(lost);
    if (lost > 0) {
        lines.insert(lines.begin(), LogLine{lines.empty() ? RealtimeNs() : lines.front().unixTimeNs,
                                            std::to_string(lost) +
                                                " packet-log lines lost (the log fell behind)"});
    }
    m_log.Append(std::move(lines));
}

void LinkSession::OnDeadline() {
    if (m_shutDown) return;
    const int64_t now = Now();
    if (m_logDueNs >= 0 && now >= m_logDueNs) DrainLog();
    if (m_retryDueNs >= 0 && now >= m_retryDueNs) TryReopen();
    if (recording() && m_recorder.failure() != 0) {
        const int error = StopRecording();
        emit recordingFailed(error != 0 ? error : EIO);
    }
    NoteStale(now);
    if (m_statusDueNs >= 0 && now >= m_statusDueNs - 1'000'000) RefreshStatus(now);
    ScheduleDeadline();
}

void LinkSession::ScheduleDeadline() {
    if (m_shutDown) return;
    const int64_t now = Now();
    int64_t due = -1;
    auto consider = [&due](int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) due = at;
    };
    consider(m_logDueNs);
    consider(m_retryDueNs);
    consider(m_statusDueNs);
    if (!m_stale) {
        const int64_t last = lastAcceptNs();
        if (last >= 0 && last < INT64_MAX - m_staleAfterNs) consider(last + m_staleAfterNs);
    }
    if (due < 0) {
        m_deadline.stop();
        return;
    }
    const int64_t waitNs = std::max<int64_t>(0, due - now);
    m_deadline.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
}
