#include "session/link_session.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "alarms/alarm_file.h"
#include "base/diag.h"
#include "base/saturating.h"
#include "platform/clock.h"
#include "platform/config_folder.h"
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

}  // namespace

LinkSession::LinkSession(QObject* parent)
    : QObject(parent),
      m_loop(std::make_unique<QtSessionLoop>(this)),
      m_link(m_display),
      m_receive(
          std::make_unique<ReceivePath>(m_link, m_display, m_history, [this] { m_loop->Wake(); })),
      m_sources(std::make_unique<SourceSwitch>(*m_receive, *m_loop)) {
    m_display.SetWake([this] { m_loop->Wake(); });
    m_sources->SetLog([this](const std::string& text) { LogEvent(text); });
    MakeParts();
    // The parts follow the switch, each on its own; the status line and the rates last.
    m_alarmRecording->Follow(*m_sources);
    m_alarms->Follow(*m_sources);
    m_archive->Follow(*m_sources);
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
        [this] { return CountersOf(m_link); });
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
                if (recording()) recordings.push_back(m_recording.path());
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
    // Whoever listens hears nothing from a session that is going: the source it closes
    // below would otherwise tell them of a stale look and a port change.
    disconnect(this, nullptr, nullptr, nullptr);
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
    // A jump moves the recording's position: its playback's `moved` brings the rest.
    if (e.kind == SourceEvent::Kind::kJumped) return;
    // A new source may carry another robot; a device back after a loss goes on as it was.
    if (e.kind == SourceEvent::Kind::kOpened) m_robot.Restart();
    SourceChanged();
    if (e.source == SourceKind::kRecording) emit playbackChanged();
}

void LinkSession::SourceChanged() {
    if (sharing()) m_share.SetSourceState(m_sources->streamState());
    NoteStale(Now());
    RefreshStatus();
    ScheduleDeadline();
    emit portChanged();
}

bool LinkSession::IsStale(int64_t nowNs) const {
    // A recording is stale where it was live: a second after its last packet, on its clock.
    return ::IsStale(m_sources->streamState(), lastAcceptNs(), nowNs, m_staleAfterNs);
}

void LinkSession::LogEvent(const std::string& text) {
    Trace("%s\n", text.c_str());
    const int64_t now = RealtimeNs();
    m_log.Append(now, text, playingRecording() ? Now() : now);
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

int LinkSession::OpenPort(int n) {
    PortFailure failure;
    const bool open = m_sources->OpenLivePort(n, &failure);
    // The CommPort mark follows the port: opened, or the one Back to Live opens.
    emit portChanged();
    if (!open && !m_shutDown) emit openFailed(failure);
    return open ? 1 : 0;
}

bool LinkSession::OpenRemote(RemoteSourceOptions options, std::string& error) {
    if (m_share.WouldWatchItself(options, error)) return false;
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
    // Ends and jumps first: the packets of a jump are the new place's, and its parts learn of
    // it before the paint.
    m_sources->OnWake();
    if (m_sources->TakePlayerNotice()) m_playback->Follow();
    // Lamps or read-outs may have changed; a look that finds nothing costs a store and two
    // exchanges.
    emit displayChanged();
    // Asked before the packets are taken, so one accepted in between still wakes.
    m_receive->AskForPacketNotice();
    m_alarms->TakePackets();
    // A wake at rest comes with something received (or costs one look that finds nothing).
    m_alarms->LinkReceived();
    AlarmsChanged();
    if (m_robot.Look()) emit robotChanged(m_robot.team());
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
    if (m_logDueNs >= 0 && timer >= m_logDueNs) {
        m_logDueNs = -1;
        m_log.TakeFrom(m_display);
    }
    m_sources->OnClock(timer);
    CheckRecorder();
    // Turning stale is the moment the last second holds no packet: the status says 0.0
    // frames/s then, not at its next once-a-second look.
    const bool turned = NoteStale(Now());
    const int64_t statusDue = m_status.dueNs();
    if (turned || (statusDue >= 0 && timer >= statusDue - 1'000'000)) RefreshStatus();
    const int64_t stream = m_sources->StreamNow();
    const int64_t alarmDue = m_alarms->NextDeadline();
    if (alarmDue >= 0 && stream >= alarmDue) m_alarms->OnClock(stream);
    m_alarmRecording->OnClock(timer);
    // A robot's first packets may all be alike (a wake comes only with new content): its
    // team also holds by the status line's once-a-second look.
    if (m_robot.Look()) emit robotChanged(m_robot.team());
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
    consider(m_status.dueNs());
    consider(m_alarmRecording->NextDeadline());
    // The alarms and the stale look are on the stream's clock: the switch says when the
    // timer's clock reaches their moment (never for a recording, whose playback's tick looks).
    m_alarmDueNs = m_alarms->NextDeadline();
    if (m_alarmDueNs >= 0) consider(m_sources->SteadyTimeOf(m_alarmDueNs));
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
    m_status.Restart(Now());
    LogEvent("counters reset");
    RefreshStatus();
}

bool LinkSession::StartRecording(const std::string& path, int& error) {
    if (!m_recording.Start(path, m_sources->recordingPath(), TimerNow(), error)) return false;
    RefreshStatus();
    ScheduleDeadline();
    emit recordingChanged();
    emit recordingMade(QString::fromStdString(path));
    return true;
}

int LinkSession::StopRecording() {
    if (!recording()) return 0;
    const int error = m_recording.Stop();
    RefreshStatus();
    ScheduleDeadline();
    emit recordingChanged();
    return error;
}

void LinkSession::CheckRecorder() {
    if (m_recording.failure() == 0) return;
    const int error = StopRecording();
    emit recordingFailed(error != 0 ? error : EIO);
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
    // One clock for every recording being made: the monotonic one, whatever the stream.
    std::string path;
    int64_t forNs = 0;
    if (recording()) {
        path = m_recording.path();
        forNs = TimerNow() - m_recording.startNs();
    } else if (m_alarmRecording->running()) {
        path = m_alarmRecording->path();
        forNs = TimerNow() - m_alarmRecording->fromNs();
    }
    const bool busy = recording() || m_alarmRecording->running() || sharing();
    ShowStatus(m_status.Refresh(m_stale, path, forNs, busy));
}

void LinkSession::ShowStatus(std::string text) {
    if (sharing()) {
        // One look at the publisher for both, so the log never misses a state the line shows.
        const PublisherStats stats = m_share.stats();
        std::string words;
        if (m_share.StateChanged(stats, words))
            LogEvent("sharing on " + m_share.broker() + ": " + words);
        text += ShareStatusSuffix(stats);
    }
    if (text == m_statusText) return;
    m_statusText = std::move(text);
    emit statusChanged();
}

bool LinkSession::StartSharing(PublisherOptions options, std::string& error) {
    if (m_shutDown) {
        error = "the dashboard is ending";
        return false;
    }
    StopSharing();
    const std::string name = options.name.empty() ? "its team number" : options.name;
    if (!m_share.Start(std::move(options), remote(), error)) return false;
    AddReadTap(&m_share.publisher());
    LogEvent("sharing the stream on " + m_share.broker() + " as " + name);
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
