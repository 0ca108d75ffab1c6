#include "session/link_session.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "alarms/alarm_file.h"
#include "base/diag.h"
#include "base/saturating.h"
#include "platform/clock.h"
#include "platform/config_folder.h"
#include "platform/file_identity.h"
#include "session/alarm_marks.h"
#include "session/alarm_recording.h"
#include "session/qt_session_loop.h"
#include "session/receive_path.h"
#include "session/session_alarms.h"
#include "session/session_archive.h"

namespace {

// The log is drained this long after its first waiting line: a talkative packet log costs a
// few batches a second, not a wake per line.
constexpr int64_t kLogDrainNs = 100'000'000;
// The status line's figures change once a second.
constexpr int64_t kStatusEveryNs = kSecondNs;

}  // namespace

LinkSession::LinkSession(QObject* parent)
    : QObject(parent), m_loop(std::make_unique<QtSessionLoop>(this)), m_link(m_display) {
    m_receive =
        std::make_unique<ReceivePath>(m_link, m_display, m_history, [this] { m_loop->Wake(); });
    m_display.SetWake([this] { m_loop->Wake(); });
    m_sources = std::make_unique<SourceSwitch>(*m_receive, *m_loop);
    m_sources->SetLog([this](const std::string& text) { LogEvent(text); });
    m_playback = std::make_unique<RecordingPlayback>(*m_sources, this);
    connect(m_playback.get(), &RecordingPlayback::moved, this, [this] {
        // A playing recording's clock moves with its playback's tick.
        if (m_shutDown) return;
        NoteStale(Now());
        RefreshStatus();
        CheckRecorder();
        m_alarms->TakePackets();
        const int64_t stream = m_sources->StreamNow();
        const int64_t due = m_alarms->NextDeadline();
        if (due >= 0 && stream >= due) m_alarms->OnClock(stream);
        ScheduleDeadline();
    });
    MakeParts();
    m_sources->Subscribe([this](const SourceEvent& event) { OnSourceEvent(event); });
    m_loop->SetHandlers([this] { OnWake(); }, [this] { OnDeadline(); });
    // A COM name means its port link once the link appears (a simulator started after the
    // dashboard): the folder of the links is watched for it.
    m_sources->WatchPortLinks();
    SetDisplayRate(DisplayRate::FortyPerSecond());
    m_receive->AskForPacketNotice();
    RefreshStatus();
}

void LinkSession::MakeParts() {
    m_alarms = std::make_unique<SessionAlarms>(
        m_history, [this] { return m_sources->StreamNow(); },
        [this] {
            return LinkCounters{m_link.Stat(kStatRxOk), m_link.Stat(kStatBadCk),
                                m_link.Stat(kStatRunt), m_link.Stat(kStatWrongPkt)};
        });
    AlarmRecording::Hooks hooks;
    hooks.addTap = [this](ReadTap* tap) { AddReadTap(tap); };
    hooks.removeTap = [this](ReadTap* tap) { RemoveReadTap(tap); };
    hooks.userRecording = [this] { return recording(); };
    hooks.log = [this](const std::string& text) { LogEvent(text); };
    m_alarmRecording = std::make_unique<AlarmRecording>(std::move(hooks));
    connect(m_alarms.get(), &SessionAlarms::fired, this,
            [this](const AlarmLogEntry& entry) { m_alarmRecording->OnFired(entry); });
    connect(m_alarms.get(), &SessionAlarms::activeChanged, this, [this] {
        m_alarmRecording->OnActiveChanged(!m_alarms->active().empty(), TimerNow());
        AlarmsChanged();
    });
    connect(m_alarms.get(), &SessionAlarms::rulesChanged, this, [this] {
        // The new rules take the next packet, even one that only repeats the last.
        m_receive->AskForAnyPacketNotice();
        AlarmsChanged();
    });
    // The status line shows a recording on alarm as it shows the user's own.
    const auto showRecording = [this] {
        RefreshStatus();
        ScheduleDeadline();
    };
    connect(m_alarmRecording.get(), &AlarmRecording::started, this, showRecording);
    connect(m_alarmRecording.get(), &AlarmRecording::stopped, this, showRecording);
    connect(m_alarmRecording.get(), &AlarmRecording::started, this, &LinkSession::recordingMade);
    // Emitted after `fired`, so a recording that the alarm started holds its mark too: every
    // recording being made holds the alarm in its marks file. A mark that cannot be written
    // costs only the mark, and the link's log says why.
    connect(m_alarms.get(), &SessionAlarms::alarmMarked, this,
            [this](int64_t unixTimeNs, AlarmSeverity severity, const std::string& message) {
                std::vector<std::string> recordings;
                if (recording()) recordings.push_back(m_recordingPath);
                if (m_alarmRecording->running()) recordings.push_back(m_alarmRecording->path());
                if (m_archive->running()) recordings.push_back(m_archive->path());
                const Mark mark = AlarmMark(unixTimeNs, severity, message);
                for (const std::string& problem : MarkRecordings(recordings, mark))
                    LogEvent(problem);
            });
    m_alarms->LoadStartRules(AlarmRulesPath(), [this](const std::string& t) { LogEvent(t); });

    SessionArchive::Hooks archiveHooks;
    archiveHooks.addTap = [this](ReadTap* tap) { AddReadTap(tap); };
    archiveHooks.removeTap = [this](ReadTap* tap) { RemoveReadTap(tap); };
    archiveHooks.log = [this](const std::string& text) { LogEvent(text); };
    archiveHooks.started = [this](const std::string& path) {
        emit recordingMade(QString::fromStdString(path));
    };
    m_archive = std::make_unique<SessionArchive>(std::move(archiveHooks));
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
    m_sources->Shutdown();
    m_shutDown = true;
    m_alarmRecording->Stop();
    StopSharing();
    m_display.Close();
    m_loop->SetDeadline(-1);
}

void LinkSession::OnSourceEvent(const SourceEvent& e) {
    using Kind = SourceEvent::Kind;
    const bool review = e.source == SourceKind::kRecording;
    switch (e.kind) {
        case Kind::kOpened:
            if (review) {
                // The recording's own clock from its first record: what the live stream had
                // in force ends, and the alarms are the recording's, with no recording of it.
                m_alarmRecording->Stop();
                m_alarms->Reset(TimerNow(), e.clockNs, m_playback->fileName());
                m_playback->Opened();
            }
            m_alarms->SourceOpened(e.clockNs);
            if (e.source == SourceKind::kPort) m_archive->PortOpened(m_sources->openPort());
            [[fallthrough]];
        case Kind::kBack:
            m_meter.Start(LinkMeter::Take(m_link, e.clockNs));
            m_meterDueNs = SaturatingAdd(e.clockNs, kSecondNs);
            break;
        case Kind::kClosed:
            m_archive->PortClosed();
            m_alarms->SourceClosed();
            if (review) {
                m_alarms->Reset(e.clockNs, TimerNow(), "");
                m_playback->Closed();
                m_meter.Start(LinkMeter::Take(m_link, TimerNow()));
            }
            break;
        case Kind::kJumped:
            // The counters jumped with the position: the rates start afresh there, and the
            // rules are evaluated afresh from the stream as it stands (a pause goes on).
            m_meter.Start(LinkMeter::Take(m_link, e.clockNs));
            m_meterDueNs = SaturatingAdd(e.clockNs, kSecondNs);
            m_alarms->Jumped(e.clockNs, e.jump == SourceJump::Kind::kPause);
            m_playback->Jumped();
            break;
        case Kind::kLost:
        case Kind::kFailed:
            break;
    }
    SourceChanged();
    if (review && e.kind != Kind::kJumped) emit playbackChanged();
}

void LinkSession::SourceChanged() {
    if (sharing()) {
        // A status that says "receiving" or "no data" is the stream's own; anything else the
        // viewers learn from here.
        const PortState state = m_sources->streamState();
        m_share.SetSourceState(state == PortState::kOpen     ? ""
                               : state == PortState::kLost   ? "device lost, reconnecting"
                               : state == PortState::kFailed ? "port failed"
                                                             : "closed");
    }
    NoteStale(Now());
    RefreshStatus();
    ScheduleDeadline();
    emit portChanged();
}

void LinkSession::SetDeviceSourceFactory(DeviceSourceFactory factory) {
    m_sources->SetDeviceSourceFactory(std::move(factory));
}

std::unique_ptr<SerialDeviceSource> LinkSession::NewDeviceSource() const {
    return m_sources->NewDeviceSource();
}

void LinkSession::SetClock(Clock clock) { m_sources->SetClock(clock); }

void LinkSession::SetPortPath(int n, const std::string& path) { m_sources->SetPortPath(n, path); }

int LinkSession::nextDeadlineMs() const { return m_loop->remainingMs(); }

int64_t LinkSession::lastAcceptNs() const {
    const uint64_t count = m_history.Count();
    PacketHistory::Entry newest;
    if (count == 0 || !m_history.Read(count - 1, newest)) return -1;
    return newest.timeNs;
}

bool LinkSession::IsStale(int64_t nowNs) const {
    // A recording is stale where it was live: a second after its last packet, on its clock.
    return ::IsStale(m_sources->streamState(), lastAcceptNs(), nowNs, m_staleAfterNs);
}

void LinkSession::LogEvent(const std::string& text) {
    Trace("%s\n", text.c_str());
    m_log.Append(RealtimeNs(), text);
}

bool LinkSession::OpenPort(int n, Failures failures) {
    PortFailure failure;
    if (m_sources->OpenPort(n, &failure)) return true;
    if (failures == Failures::kReport && !m_shutDown) emit openFailed(failure);
    return false;
}

bool LinkSession::OpenPortAt(int n, const std::string& device, int& linkError) {
    PortFailure failure;
    if (m_sources->OpenPortAt(n, device, linkError, &failure)) return true;
    if (!m_shutDown) emit openFailed(failure);
    return false;
}

void LinkSession::ClosePort() { m_sources->ClosePort(); }

int LinkSession::OpenPort(int n) {
    PortFailure failure;
    const bool open = m_sources->OpenLivePort(n, &failure);
    // While a recording plays the CommPort mark follows the port Back to Live opens.
    if (open && playingRecording()) emit portChanged();
    if (!open && !m_shutDown) emit openFailed(failure);
    return open ? 1 : 0;
}

bool LinkSession::OpenRemote(RemoteSourceOptions options, std::string& error) {
    const std::string broker = BrokerHostPort(options.client.broker);
    if (sharing() && m_share.broker() == broker &&
        (m_share.requestedName().empty() || m_share.requestedName() == options.name)) {
        error = "this dashboard shares its stream as " +
                (m_share.requestedName().empty() ? std::string("its team number")
                                                 : m_share.requestedName()) +
                " on " + broker + "; watching it would send it back to itself";
        return false;
    }
    return m_sources->OpenRemote(std::move(options), error);
}

bool LinkSession::OpenRecording(const std::string& path, std::string& error,
                                const CaptureIndex::Progress& progress) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    // The file is read whole before anything changes: a file that cannot be played leaves
    // the port as it was.
    RecordingFile loaded;
    if (!RecordingPlayback::Load(path, progress, loaded, error)) return false;
    return m_sources->OpenRecording(std::move(loaded), error);
}

void LinkSession::BackToLive() {
    PortFailure failure;
    failure.port = 0;
    m_sources->BackToLive(&failure);
    if (failure.port != 0 && !m_shutDown) emit openFailed(failure);
}

void LinkSession::OnWake() {
    if (m_shutDown) return;
    // Lamps or read-outs may have changed; a look that finds nothing costs a store and two
    // exchanges.
    emit displayChanged();
    // Asked before the packets are taken, so one accepted in between still wakes.
    m_receive->AskForPacketNotice();
    // Ends and jumps first: the packets of a jump are the new place's.
    m_sources->OnWake();
    m_playback->Follow();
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
        NoteStale(Now());
        RefreshStatus();
        ScheduleDeadline();
    }
}

void LinkSession::OnDeadline() {
    if (m_shutDown) return;
    const int64_t timer = TimerNow();
    if (m_logDueNs >= 0 && timer >= m_logDueNs) DrainLog();
    m_sources->OnClock(timer);
    CheckRecorder();
    // Turning stale is the moment the last second holds no packet: the status says 0.0
    // frames/s then, not at its next once-a-second look.
    const bool turned = NoteStale(Now());
    if (turned || (m_statusDueNs >= 0 && timer >= m_statusDueNs - 1'000'000)) RefreshStatus();
    const int64_t stream = m_sources->StreamNow();
    const int64_t alarmDue = m_alarms->NextDeadline();
    if (alarmDue >= 0 && stream >= alarmDue) m_alarms->OnClock(stream);
    m_alarmRecording->OnClock(timer);
    WatchForReads();
    m_archive->OnClock();
    ScheduleDeadline();
}

void LinkSession::WatchForReads() {
    // With the alarms' figures at rest the timer no longer looks at them: the next read does.
    if (m_alarms->figuresAtRest()) m_receive->AskForReadNotice();
}

void LinkSession::ScheduleDeadline() {
    if (m_shutDown) return;
    int64_t due = -1;
    auto consider = [&due](int64_t at) {
        if (at >= 0 && (due < 0 || at < due)) due = at;
    };
    consider(m_logDueNs);
    consider(m_sources->NextDeadline());
    consider(m_statusDueNs);
    consider(m_alarmRecording->NextDeadline());
    // The alarms and the stale look are on the stream's clock: the switch says when the
    // timer's clock reaches their moment (never, while a recording is paused).
    m_alarmDueNs = m_alarms->NextDeadline();
    if (m_alarmDueNs >= 0) {
        const int64_t at = m_sources->SteadyTimeOf(m_alarmDueNs);
        // Played past it while its reads are still on the way: a reader's pass later.
        const bool behind = at >= 0 && m_sources->StreamNow() < m_alarmDueNs && at <= TimerNow();
        consider(behind ? TimerNow() + CapturePlayer::kPassNs : at);
    }
    const int64_t last = lastAcceptNs();
    if (!m_stale && last >= 0)
        consider(m_sources->SteadyTimeOf(SaturatingAdd(last, m_staleAfterNs)));
    m_loop->SetDeadline(due);
}

void LinkSession::SetDisplayRate(DisplayRate rate) {
    m_display.SetRate(rate);
    m_link.SetSkipFrames(rate.skipFrames());
    emit displayRateChanged(rate.skipFrames());
}

void LinkSession::ResetCounters() {
    m_link.ResetStats();
    m_meter.Start(LinkMeter::Take(m_link, Now()));
    LogEvent("counters reset");
    RefreshStatus();
}

void LinkSession::AddReadTap(ReadTap* tap) { m_receive->AddTap(tap); }

void LinkSession::RemoveReadTap(ReadTap* tap) { m_receive->RemoveTap(tap); }

bool LinkSession::StartRecording(const std::string& path, int& error) {
    // The recording that plays is read while the stream is written: never into itself.
    if (playingRecording() && SameFile(path, m_sources->recordingPath())) {
        error = EEXIST;
        return false;
    }
    if (!m_recorder.Start(path, error, CaptureWriter::Target::kRegularFile)) return false;
    m_recordingPath = path;
    m_recordingStartNs = TimerNow();
    AddReadTap(&m_recorder);
    Trace("LinkSession: recording to %s\n", path.c_str());
    RefreshStatus();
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
    RefreshStatus();
    ScheduleDeadline();
    emit recordingChanged();
    return error;
}

void LinkSession::CheckRecorder() {
    if (recording() && m_recorder.failure() != 0) {
        const int error = StopRecording();
        emit recordingFailed(error != 0 ? error : EIO);
    }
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

void LinkSession::RefreshStatus() {
    const int64_t now = Now();
    const int64_t timer = TimerNow();
    // The rates follow the stream's clock: a sample at each of the once-a-second refreshes of
    // a live stream, a second of a recording apart while one plays.
    if (m_sources->StatusEverySecond() || now >= m_meterDueNs) {
        m_meter.Add(LinkMeter::Take(m_link, now));
        m_meterDueNs = SaturatingAdd(now, kStatusEveryNs);
    }
    const bool live = m_sources->kind() != SourceKind::kNone || m_sources->reconnectPort() != 0 ||
                      recording() || m_alarmRecording->running() || sharing();
    m_statusDueNs = live && m_sources->StatusEverySecond() ? timer + kStatusEveryNs : -1;
    m_framesPerSecond =
        m_sources->streamState() == PortState::kOpen ? FramesInLastSecond(m_history, now) : 0;
    SourceSwitch::Figures figures;
    figures.stale = m_stale;
    figures.quietForNs = SaturatingSub(now, std::max(lastAcceptNs(), m_sources->openedNs()));
    figures.framesPerSecond = m_framesPerSecond;
    figures.damagedLastMinute = m_meter.DamagedLastMinute();
    figures.gapsLastMinute = m_meter.GapsLastMinute();
    RunningRecording(figures.recording, figures.recordingForNs);
    ShowStatus(m_sources->StatusText(figures));
}

void LinkSession::RunningRecording(std::string& path, int64_t& forNs) const {
    // One clock for every recording being made: the monotonic one, whatever the stream.
    if (recording()) {
        path = m_recordingPath;
        forNs = TimerNow() - m_recordingStartNs;
    } else if (m_alarmRecording->running()) {
        path = m_alarmRecording->path();
        forNs = TimerNow() - m_alarmRecording->fromNs();
    }
}

void LinkSession::ShowStatus(std::string text) {
    if (sharing()) {
        std::string words;
        if (m_share.StateChanged(m_share.stats(), words))
            LogEvent("sharing on " + m_share.broker() + ": " + words);
        text += ShareStatusSuffix(m_share.stats());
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

bool LinkSession::StartSharing(PublisherOptions options, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    const std::string broker = BrokerHostPort(options.client.broker);
    if (watchingRemote() && remote().broker() == broker &&
        (options.name.empty() || options.name == remote().name())) {
        error = "the stream watched here comes from " + broker + " as " + remote().name() +
                "; sharing it there under that name would send it back to itself";
        return false;
    }
    StopSharing();
    const std::string name = options.name.empty() ? "its team number" : options.name;
    if (!m_share.Start(std::move(options), error)) return false;
    AddReadTap(&m_share.publisher());
    LogEvent("sharing the stream on " + broker + " as " + name);
    SourceChanged();  // the publisher learns what the source does
    emit sharingChanged();
    return true;
}

void LinkSession::StopSharing() {
    if (!sharing()) return;
    // Out of the receive path first: no read reaches the publisher while it stops.
    RemoveReadTap(&m_share.publisher());
    m_share.Stop();
    LogEvent("stopped sharing the stream on " + m_share.broker());
    RefreshStatus();
    ScheduleDeadline();
    emit sharingChanged();
}
