#include "session/link_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "base/diag.h"
#include "base/error_text.h"
#include "comm/port_open.h"
#include "platform/clock.h"
#include "platform/config_folder.h"
#include "platform/port_names.h"
#include "session/alarm_marks.h"
#include "session/alarm_recording.h"
#include "session/port_reconnect.h"
#include "session/receive_path.h"
#include "session/session_alarms.h"
#include "session/session_archive.h"
#include "session/thread_wake.h"
#include "settings/display_rate.h"

namespace {

// The log is drained this long after its first waiting line: a talkative packet log costs a
// few batches a second, not a wake per line.
constexpr int64_t kLogDrainNs = 100'000'000;
// The status line's figures change once a second.
constexpr int64_t kStatusEveryNs = kSecondNs;

std::string ComName(int n) { return "COM" + std::to_string(n); }

}  // namespace

LinkSession::LinkSession(QObject* parent)
    : QObject(parent), m_clock(&MonotonicNs), m_link(m_display), m_devices(&MakeUdevSerialDevices) {
    m_playback = std::make_unique<RecordingPlayback>(m_link, m_history, this);
    connect(m_playback.get(), &RecordingPlayback::moved, this, [this] { OnPlaybackMoved(); });
    connect(m_playback.get(), &RecordingPlayback::jumped, this, [this] {
        // The counters jumped with the position: the rates and the alarms start afresh there.
        m_meter.Start(LinkMeter::Take(m_link, Now()));
        m_meterDueNs = Now() + kSecondNs;
        // A pause lands where the recording played to: the alarms go on as they were. The
        // first landing opens the recording as the alarms' source.
        const int64_t now = Now();
        if (!m_alarms->sourceOpen()) {
            m_alarms->Restart(now);
            m_alarms->SourceOpened(now);
        } else if (m_playedNs != INT64_MIN && now >= m_playedNs && now - m_playedNs < kSecondNs) {
            m_alarms->PassOver();
        } else {
            m_alarms->Restart(now);
        }
        m_playedNs = now;
        AlarmsChanged();
    });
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
    MakeAlarms();
    SessionArchive::Hooks archiveHooks;
    archiveHooks.addTap = [this](ReadTap* tap) { AddReadTap(tap); };
    archiveHooks.removeTap = [this](ReadTap* tap) { RemoveReadTap(tap); };
    archiveHooks.log = [this](const std::string& text) { LogEvent(text); };
    archiveHooks.started = [this](const std::string& path) {
        emit recordingMade(QString::fromStdString(path));
    };
    m_archive = std::make_unique<SessionArchive>(std::move(archiveHooks));
    m_receive->AskForPacketNotice();
    RefreshStatus(Now());
}

void LinkSession::MakeAlarms() {
    m_alarms = std::make_unique<SessionAlarms>(
        m_history, [this] { return Now(); },
        [this] {
            return LinkCounters{m_link.Stat(kStatRxOk), m_link.Stat(kStatBadCk),
                                m_link.StreamRunts(), m_link.Stat(kStatWrongPkt)};
        });
    AlarmRecording::Hooks hooks;
    hooks.addTap = [this](ReadTap* tap) { AddReadTap(tap); };
    hooks.removeTap = [this](ReadTap* tap) { RemoveReadTap(tap); };
    hooks.userRecording = [this] { return recording(); };
    hooks.log = [this](const std::string& text) { LogEvent(text); };
    m_alarmRecording = std::make_unique<AlarmRecording>(std::move(hooks));
    m_alarms->SetWallOffset([this] { return playingRecording() ? 0 : RealtimeNs() - m_clock(); });
    connect(m_alarms.get(), &SessionAlarms::fired, this,
            [this](const AlarmLogEntry& entry) { m_alarmRecording->OnFired(entry); });
    connect(m_alarms.get(), &SessionAlarms::activeChanged, this, [this] {
        m_alarmRecording->OnActiveChanged(!m_alarms->active().empty(), Now());
        AlarmsChanged();
    });
    connect(m_alarms.get(), &SessionAlarms::rulesChanged, this, [this] {
        // The new rules take the next packet, even one that only repeats the last.
        m_receive->AskForAnyPacketNotice();
        AlarmsChanged();
    });
    // The status line shows a recording on alarm as it shows the user's own.
    const auto showRecording = [this] {
        RefreshStatus(Now());
        ScheduleDeadline();
    };
    connect(m_alarmRecording.get(), &AlarmRecording::started, this, showRecording);
    connect(m_alarmRecording.get(), &AlarmRecording::stopped, this, showRecording);
    connect(m_alarmRecording.get(), &AlarmRecording::started, this, &LinkSession::recordingMade);
    // Emitted after `fired`, so a recording that the alarm started holds its mark too.
    connect(m_alarms.get(), &SessionAlarms::alarmMarked, this,
            [this](int64_t unixTimeNs, AlarmSeverity severity, const std::string& message) {
                MarkAlarm(AlarmMark(unixTimeNs, severity, message));
            });

    // A rules file that cannot be read in part is told in the log; the rest is in force.
    std::vector<std::string> problems;
    const std::string path = AlarmRulesPath();
    const int error = m_alarms->LoadRules(path, problems);
    for (const std::string& problem : problems) LogEvent("alarm rules: " + problem);
    if (error != 0) {
        char buf[128];
        const char* text = SystemErrorText(error, buf, sizeof buf);
        LogEvent("alarm rules: cannot read " + path + ": " + (text != nullptr ? text : "error") +
                 "; the default rules are in force");
        m_alarms->SetRules(DefaultAlarmRules());
    }
    if (error != 0 || !problems.empty()) {
        m_alarms->SetNotice(error != 0 ? "alarms.ini could not be read: default rules"
                                       : "alarms.ini: " + std::to_string(problems.size()) +
                                             (problems.size() == 1 ? " line" : " lines") +
                                             " not read (see Link Health)");
    }
}

// Every recording being made holds the alarm in its marks file. A mark that cannot be written
// costs only the mark: the recording goes on, and the link's log says why.
void LinkSession::MarkAlarm(const Mark& mark) {
    std::vector<std::string> recordings;
    if (recording()) recordings.push_back(m_recordingPath);
    if (m_alarmRecording != nullptr && m_alarmRecording->running())
        recordings.push_back(m_alarmRecording->path());
    if (m_archive != nullptr && m_archive->running()) recordings.push_back(m_archive->path());
    for (const std::string& problem : MarkRecordings(recordings, mark)) LogEvent(problem);
}

// The alarms' next deadline may have moved: a delay started, an alarm fired or cleared.
void LinkSession::AlarmsChanged() {
    if (m_alarms->NextDeadline() != m_alarmDueNs) ScheduleDeadline();
}

LinkSession::~LinkSession() {
    Shutdown();
    if (recording()) StopRecording();
    m_alarmRecording.reset();
    m_archive.reset();
}

void LinkSession::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_archive->PortClosed();
    EndReconnecting();
    EndPlayback();
    StopSource();
    StopSharing();
    m_port = 0;
    m_display.Close();
    m_deadline.stop();
}

void LinkSession::SetDeviceSourceFactory(DeviceSourceFactory factory) {
    m_devices = std::move(factory);
}

PortState LinkSession::portState() const {
    if (m_reconnectPort != 0) return PortState::kLost;
    if (m_port != 0 || watchingRemote()) return PortState::kOpen;
    return m_lastError != 0 ? PortState::kFailed : PortState::kClosed;
}

int64_t LinkSession::lastAcceptNs() const {
    const uint64_t count = m_history.Count();
    PacketHistory::Entry newest;
    if (count == 0 || !m_history.Read(count - 1, newest)) return -1;
    return newest.timeNs;
}

bool LinkSession::IsStale(int64_t nowNs) const {
    // A recording is stale where it was live: a second after its last packet, on its clock.
    const PortState state = playingRecording() ? PortState::kOpen : portState();
    return ::IsStale(state, lastAcceptNs(), nowNs, m_staleAfterNs);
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
    if (opening.source != nullptr) m_receive->StreamStarts();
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
    // A device reopened after it went away goes on with the silence it left.
    if (m_reconnectPort == 0) m_alarms->SourceOpened(m_openedNs);
    m_announced = !m_device.empty() && m_devices()->Announces(m_device);
    return true;
}

void LinkSession::PortChanged() {
    if (sharing()) {
        // A status that says "receiving" or "no data" is the stream's own; anything else the
        // viewers learn from here.
        const PortState state = portState();
        m_share.SetSourceState(state == PortState::kOpen || playingRecording() ? ""
                               : state == PortState::kLost   ? "device lost, reconnecting"
                               : state == PortState::kFailed ? "port failed"
                                                             : "closed");
    }
    const int64_t now = Now();
    NoteStale(now);
    RefreshStatus(now);
    ScheduleDeadline();
    emit portChanged();
}

bool LinkSession::OpenPort(int n, Failures failures) {
    if (m_shutDown) return false;
    m_archive->PortClosed();
    EndReconnecting();
    EndPlayback();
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
    m_archive->PortOpened(n);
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
    m_archive->PortClosed();
    EndReconnecting();
    EndPlayback();
    StopSource();
    m_alarms->SourceClosed();
    m_wantedPort = 0;
    m_lastError = 0;
    PortChanged();
}

void LinkSession::StopSource() {
    if (watchingRemote()) {
        m_remote.Stop();
        SourceEnd ignored;
        m_receive->TakeEnd(ignored);
        m_alarms->SourceClosed();
        LogEvent("closed " + m_remote.Title());
    }
    if (m_source == nullptr) return;
    m_source->Stop();
    m_source.reset();
    // Whatever the stopped source reported is of no interest now.
    SourceEnd ignored;
    m_receive->TakeEnd(ignored);
    m_alarms->SourceClosed();
    if (m_port != 0) LogEvent("closed " + ComName(m_port));
    m_port = 0;
}

void LinkSession::OnWake() {
    if (m_shutDown) return;
    const int64_t now = Now();
    // Lamps or read-outs may have changed; a look that finds nothing costs a store and two
    // exchanges.
    emit displayChanged();
    // Whatever the source: a port, or one that delivers without a port. Asked before the
    // packets are taken, so one accepted in between still wakes.
    m_receive->AskForPacketNotice();
    m_alarms->TakePackets();
    // A wake at rest comes with something received (or costs one look that finds nothing).
    m_alarms->LinkReceived();
    AlarmsChanged();
    WatchForReads();
    if (m_display.logPending() && m_logDueNs < 0) {
        m_logDueNs = TimerNow() + kLogDrainNs;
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
    // A recording plays until Back to Live; the port's link is looked at then.
    if (playingRecording()) return;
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
    if (!m_recorder.Start(path, error, CaptureWriter::Target::kRegularFile)) return false;
    m_recordingPath = path;
    // How long it has recorded is real time, also while a recording plays on its own clock.
    m_recordingStartNs = TimerNow();
    AddReadTap(&m_recorder);
    Trace("LinkSession: recording to %s\n", path.c_str());
    RefreshStatus(Now());
    ScheduleDeadline();
    emit recordingChanged();
    emit recordingMade(QString::fromStdString(path));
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

bool LinkSession::NoteStale(int64_t nowNs) {
    const bool stale = IsStale(nowNs);
    // While stale, the first packet that arrives wakes the window at once.
    if (stale && portState() == PortState::kOpen) m_receive->AskForLiveNotice();
    if (stale == m_stale) return false;
    m_stale = stale;
    emit staleChanged(stale);
    return true;
}

void LinkSession::RefreshStatus(int64_t nowNs) {
    if (playingRecording()) {
        // The playback's tick refreshes the line; the rates follow the recording's clock.
        m_statusDueNs = -1;
        if (nowNs >= m_meterDueNs) {
            m_meter.Add(LinkMeter::Take(m_link, nowNs));
            m_meterDueNs = nowNs + kStatusEveryNs;
        }
        m_framesPerSecond = FramesInLastSecond(m_history, nowNs);
        std::string path;
        int64_t forNs = 0;
        RunningRecording(nowNs, path, forNs);
        ShowStatus(m_playback->StatusText() + RecordingSuffix(path, forNs));
        return;
    }
    const bool live = m_port != 0 || m_reconnectPort != 0 || recording() ||
                      m_alarmRecording->running() || watchingRemote() || sharing();
    m_statusDueNs = live ? nowNs + kStatusEveryNs : -1;
    m_meter.Add(LinkMeter::Take(m_link, nowNs));
    m_framesPerSecond = portState() == PortState::kOpen ? FramesInLastSecond(m_history, nowNs) : 0;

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
    RunningRecording(nowNs, status.recording, status.recordingForNs);
    ShowStatus(watchingRemote() ? RemoteStatusText(nowNs) +
                                      RecordingSuffix(status.recording, status.recordingForNs)
                                : StatusLineText(status));
}

void LinkSession::RunningRecording(int64_t nowNs, std::string& path, int64_t& forNs) const {
    if (recording()) {
        path = m_recordingPath;
        forNs = TimerNow() - m_recordingStartNs;
    } else if (m_alarmRecording->running()) {
        path = m_alarmRecording->path();
        forNs = nowNs - m_alarmRecording->fromNs();
    }
}

void LinkSession::ShowStatus(std::string text) {
    if (sharing()) {
        // One look at the publisher for both, so the log never misses a state the line shows.
        const PublisherStats stats = m_share.stats();
        NoteShareState(stats);
        text += ShareStatusSuffix(stats);
    }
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

void LinkSession::CheckRecorder() {
    if (recording() && m_recorder.failure() != 0) {
        const int error = StopRecording();
        emit recordingFailed(error != 0 ? error : EIO);
    }
}

void LinkSession::OnDeadline() {
    if (m_shutDown) return;
    const int64_t timer = TimerNow();
    if (m_logDueNs >= 0 && timer >= m_logDueNs) DrainLog();
    if (m_retryDueNs >= 0 && timer >= m_retryDueNs) TryReopen();
    CheckRecorder();
    const int64_t now = Now();
    // Turning stale is the moment the last second holds no packet: the status says 0.0
    // frames/s then, not at its next once-a-second look.
    const bool turned = NoteStale(now);
    if (turned || (m_statusDueNs >= 0 && now >= m_statusDueNs - 1'000'000)) RefreshStatus(now);
    // While a recording plays, its tick gives the alarms their clock (OnPlaybackMoved).
    if (!playingRecording()) {
        const int64_t alarmDue = m_alarms->NextDeadline();
        if (alarmDue >= 0 && now >= alarmDue) m_alarms->OnClock(now);
        m_alarmRecording->OnClock(now);
        WatchForReads();
    }
    m_archive->OnClock();
    ScheduleDeadline();
}

void LinkSession::WatchForReads() {
    // With the alarms' figures at rest the timer no longer looks at them: the next read does.
    if (m_alarms->figuresAtRest()) m_receive->AskForReadNotice();
}

void LinkSession::ScheduleDeadline() {
    if (m_shutDown) return;
    const int64_t now = TimerNow();
    int64_t due = -1;
    auto consider = [&due](int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) due = at;
    };
    consider(m_logDueNs);
    consider(m_retryDueNs);
    consider(m_statusDueNs);
    // A recording's clock is not the timer's: its playback's tick looks at the stale look and
    // the alarms.
    m_alarmDueNs = m_alarms->NextDeadline();
    if (!playingRecording()) {
        consider(m_alarmDueNs);
        consider(m_alarmRecording->NextDeadline());
    }
    if (!m_stale && !playingRecording()) {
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

bool LinkSession::OpenRemote(RemoteSourceOptions options, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    const std::string broker = BrokerHostPort(options.client.broker);
    if (sharing() && m_share.broker() == broker &&
        (m_share.requestedName().empty() || m_share.requestedName() == options.name)) {
        error = "this dashboard shares its stream as " +
                (m_share.requestedName().empty() ? std::string("its team number")
                                                 : m_share.requestedName()) +
                " on " + broker + "; watching it would send it back to itself";
        return false;
    }
    const int previous = markedPort() != 0 ? markedPort() : m_wantedPort;
    m_archive->PortClosed();  // the port session ends here
    EndReconnecting();
    EndPlayback();
    StopSource();
    m_wantedPort = 0;
    m_lastError = 0;
    // One robot's status is enough for the status line; the chooser keeps its own list.
    options.listNames = false;
    const std::string title = "remote " + options.name + " @ " + broker;
    m_receive->StreamStarts();
    if (!m_remote.Start(std::move(options), *m_receive, error)) {
        LogEvent(title + ": " + error);
        if (previous != 0) {
            OpenPort(previous, Failures::kQuiet);
        } else {
            PortChanged();
        }
        return false;
    }
    m_openedNs = Now();
    m_meter.Start(LinkMeter::Take(m_link, m_openedNs));
    // A broker that goes away is the stream's silence: the alarms count it from here.
    m_alarms->SourceOpened(m_openedNs);
    LogEvent("watching " + title);
    PortChanged();
    return true;
}

std::string LinkSession::RemoteStatusText(int64_t nowNs) {
    const RemoteStatus remote = m_remote.status();
    // Broker gone, broker back, publisher gone: the moments the event log keeps.
    if (m_remote.StateChanged(remote)) LogEvent(m_remote.Title() + ": " + remote.state);
    RemoteLine line;
    line.title = m_remote.Title();
    line.state = remote.state;
    line.stale = m_stale;
    line.quietForNs = nowNs - std::max(lastAcceptNs(), m_openedNs);
    line.framesPerSecond = m_framesPerSecond;
    line.hasDelay = remote.hasDelay;
    line.delayNs = remote.delayNs;
    line.damagedLastMinute = m_meter.DamagedLastMinute();
    line.gapsLastMinute = m_meter.GapsLastMinute();
    return RemoteStatusLineText(line);
}

bool LinkSession::StartSharing(PublisherOptions options, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    const std::string broker = BrokerHostPort(options.client.broker);
    if (watchingRemote() && m_remote.broker() == broker &&
        (options.name.empty() || options.name == m_remote.name())) {
        error = "the stream watched here comes from " + broker + " as " + m_remote.name() +
                "; sharing it there under that name would send it back to itself";
        return false;
    }
    StopSharing();
    const std::string name = options.name.empty() ? "its team number" : options.name;
    if (!m_share.Start(std::move(options), error)) return false;
    AddReadTap(&m_share.publisher());
    LogEvent("sharing the stream on " + broker + " as " + name);
    PortChanged();  // the publisher learns what the source does
    emit sharingChanged();
    return true;
}

void LinkSession::StopSharing() {
    if (!sharing()) return;
    // Out of the receive path first: no read reaches the publisher while it stops.
    RemoveReadTap(&m_share.publisher());
    m_share.Stop();
    LogEvent("stopped sharing the stream on " + m_share.broker());
    RefreshStatus(Now());
    ScheduleDeadline();
    emit sharingChanged();
}

void LinkSession::NoteShareState(const PublisherStats& stats) {
    std::string words;
    if (m_share.StateChanged(stats, words)) {
        LogEvent("sharing on " + m_share.broker() + ": " + words);
    }
}

int LinkSession::OpenPort(int n) {
    if (playingRecording()) {
        m_livePort = n;
        m_liveRemote.reset();
        emit portChanged();
        return 1;
    }
    return OpenPort(n, Failures::kReport) ? 1 : 0;
}

bool LinkSession::OpenRecording(const std::string& path, std::string& error,
                                const CaptureIndex::Progress& progress) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    // The file is read whole before anything changes: a file that cannot be played leaves
    // the port as it was.
    RecordingPlayback::Loaded loaded;
    if (!RecordingPlayback::Load(path, progress, loaded, error)) return false;
    if (!playingRecording()) {
        m_livePort = markedPort() != 0 ? markedPort() : m_wantedPort;
        if (watchingRemote()) m_liveRemote = m_remote.options();
        m_archive->PortClosed();  // the port session ends here
        EndReconnecting();
        StopSource();
        m_link.SaveState(m_liveLink);
    }
    // The recording is a source like a port, whose silences "no packet" rules watch: it is
    // opened to the alarms at its first landing, on its own clock.
    m_playedNs = INT64_MIN;
    if (!m_playback->Start(std::move(loaded), *m_receive, error)) {
        // Nothing plays now (an open recording was closed first): back to the live stream.
        m_history.Restart();
        m_alarms->Restart(Now());
        m_link.RestoreState(m_liveLink);
        const int port = std::exchange(m_livePort, 0);
        if (!ReturnToRemote() && port != 0) OpenPort(port, Failures::kReport);
        PortChanged();
        emit playbackChanged();
        return false;
    }
    LogEvent("playing " + path);
    m_meter.Start(LinkMeter::Take(m_link, Now()));
    m_meterDueNs = Now() + kSecondNs;
    PortChanged();
    emit playbackChanged();
    return true;
}

void LinkSession::BackToLive() {
    if (!playingRecording()) return;
    const int port = m_livePort;
    std::optional<RemoteSourceOptions> remote = std::exchange(m_liveRemote, std::nullopt);
    EndPlayback();
    if (remote.has_value()) {
        m_liveRemote = std::move(remote);
        ReturnToRemote();
    } else if (port != 0) {
        OpenPort(port, Failures::kReport);
    } else {
        PortChanged();
    }
}

bool LinkSession::ReturnToRemote() {
    if (!m_liveRemote.has_value()) return false;
    RemoteSourceOptions options = std::move(*m_liveRemote);
    m_liveRemote.reset();
    std::string error;
    // A failure is in the link's log (OpenRemote writes it) and the status line.
    OpenRemote(std::move(options), error);
    return true;
}

void LinkSession::EndPlayback() {
    if (!playingRecording()) return;
    const std::string path = m_playback->path();
    m_playback->Close();
    // The live stream's packets are on another clock: the history starts afresh, and the
    // link goes on from where the live stream left it.
    m_history.Restart();
    m_link.RestoreState(m_liveLink);
    m_livePort = 0;
    m_liveRemote.reset();
    m_alarms->SourceClosed();
    // Back on the monotonic clock: what the alarms watched in the recording ends.
    m_alarms->Restart(Now());
    LogEvent("stopped playing " + path);
    m_meter.Start(LinkMeter::Take(m_link, Now()));
    PortChanged();
    emit playbackChanged();
}

void LinkSession::OnPlaybackMoved() {
    if (m_shutDown || !playingRecording()) return;
    const int64_t now = Now();
    NoteStale(now);
    RefreshStatus(now);
    CheckRecorder();
    // The alarms run on the recording's clock, looked at once a tick while it plays (at 16x a
    // tick is 1.6 s of recording) and standing still with it.
    m_alarms->TakePackets();
    const int64_t alarmDue = m_alarms->NextDeadline();
    if (alarmDue >= 0 && now >= alarmDue) m_alarms->OnClock(now);
    m_alarmRecording->OnClock(now);
    m_playedNs = now;
}
