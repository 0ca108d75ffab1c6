/*
 * Runs a capture player and turns its status into signals on the owner's thread. Controls go
 * straight to the player; its notices come back through ThreadWake to OnWake, which compares the
 * status with what was last announced and signals the differences. A jump takes two steps: OnJump
 * replaces the history and the link's state on the player's thread, and OnWake announces it
 * afterwards. Start closes the recording before it, and a null player means that none is open,
 * which the controls and queries check for.
 */
#include "session/recording_playback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/diag.h"
#include "comm/marks_file.h"
#include "platform/seekable_capture.h"
#include "session/playback_status.h"
#include "session/thread_wake.h"

namespace {

// While playing, "previous marker" skips one passed this recently, as a player's back
// button does; at rest it goes to the one just before.
constexpr int64_t kPreviousWhilePlayingNs = 500'000'000;

}  // namespace

RecordingPlayback::RecordingPlayback(DashLink& link, PacketHistory& history, QObject* parent)
    : QObject(parent), m_link(link), m_history(history) {
    m_wake = std::make_unique<ThreadWake>([this] { OnWake(); }, this);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { OnTick(); });
}

// Closed in the body, while OnJump and the members that the player's thread uses still exist.
RecordingPlayback::~RecordingPlayback() { Close(); }

bool RecordingPlayback::Load(const std::string& path, const CaptureIndex::Progress& progress,
                             Loaded& loaded, std::string& error) {
    SeekableCapture capture;
    if (!capture.Open(path)) {
        error = capture.message();
        return false;
    }
    auto index = std::make_shared<CaptureIndex>();
    if (!index->Build(capture, progress, error)) return false;
    // Damage does not fail the load: the records before it stay playable, and only a trace tells
    // of the rest.
    if (!index->damage().empty()) {
        Trace("RecordingPlayback: %s is read up to record %llu: %s\n", path.c_str(),
              static_cast<unsigned long long>(index->records()), index->damage().c_str());
    }
    loaded.path = path;
    loaded.index = std::move(index);
    return true;
}

bool RecordingPlayback::Start(Loaded loaded, ReadReceiver& receiver, std::string& error) {
    Close();
    // The base is private, so the conversion is made here, where it is accessible; inside
    // make_unique it would not compile.
    CapturePlayer::JumpReceiver& jumps = *this;
    auto player = std::make_unique<CapturePlayer>(loaded.path, loaded.index, jumps);
    player->SetNotify([this] { m_wake->Post(); });
    // Reads that come before the player's first landing would fall into the old history.
    m_history.Restart();
    SourceEnd startError;
    if (!player->Start(receiver, startError)) {
        error = startError.what;
        return false;
    }
    // Members are taken over only once the player has started, so a failed start leaves what Close
    // left: nothing open.
    m_path = loaded.path;
    m_index = std::move(loaded.index);
    m_player = std::move(player);
    std::vector<Mark> marks;
    int bad = 0;
    if (const int failure = ReadMarks(marksPath(), marks, &bad); failure != 0) {
        Trace("RecordingPlayback: %s not read: %s\n", marksPath().c_str(), std::strerror(failure));
    } else if (bad > 0) {
        Trace("RecordingPlayback: %d lines of %s skipped\n", bad, marksPath().c_str());
    }
    m_markers.Reset(m_index.get(), std::move(marks));
    // What was last announced belongs to the previous player; an old jump count or failure text
    // could hide the new one's first.
    m_jumpsSeen = 0;
    m_wasPlaying = false;
    m_wasAtEnd = false;
    m_failureShown.clear();
    m_inNs = -1;
    m_outNs = -1;
    emit marksChanged();
    emit rangeChanged();
    emit stateChanged();
    emit moved();
    return true;
}

void RecordingPlayback::Close() {
    if (m_player == nullptr) return;
    m_tick.stop();
    m_player->Stop();
    m_player.reset();
    // The markers were given a bare pointer to the index, so they are reset before it is released.
    m_markers.Reset(nullptr, {});
    m_index.reset();
    m_path.clear();
    m_inNs = -1;
    m_outNs = -1;
    emit stateChanged();
}

std::string RecordingPlayback::fileName() const {
    const std::size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

int64_t RecordingPlayback::firstNs() const { return m_index != nullptr ? m_index->firstNs() : 0; }
int64_t RecordingPlayback::lastNs() const { return m_index != nullptr ? m_index->lastNs() : 0; }
int64_t RecordingPlayback::positionNs() const {
    return m_player != nullptr ? m_player->status().positionNs : 0;
}
bool RecordingPlayback::playing() const {
    return m_player != nullptr && m_player->status().playing;
}
bool RecordingPlayback::atEnd() const { return m_player != nullptr && m_player->status().atEnd; }
double RecordingPlayback::speed() const {
    return m_player != nullptr ? m_player->status().speed : 1;
}
bool RecordingPlayback::loop() const { return m_player != nullptr && m_player->status().loop; }

std::string RecordingPlayback::StatusText() const {
    if (m_player == nullptr) return {};
    const CapturePlayer::Status status = m_player->status();
    PlaybackLine line;
    line.file = fileName();
    // The line counts from the first record: a first record at 1000 s and a position at 1012 s
    // give 12 s.
    line.positionNs = status.positionNs - firstNs();
    line.durationNs = lastNs() - firstNs();
    line.speed = status.speed;
    line.playing = status.playing;
    line.atEnd = status.atEnd;
    return PlaybackStatusText(line);
}

void RecordingPlayback::Play() {
    if (m_player == nullptr) return;
    m_player->Play();
    FollowPlaying();
}

void RecordingPlayback::Pause() {
    if (m_player == nullptr) return;
    m_player->Pause();
    FollowPlaying();
}

void RecordingPlayback::TogglePlay() {
    if (playing())
        Pause();
    else
        Play();
}

void RecordingPlayback::SeekTo(int64_t timeNs) {
    if (m_player == nullptr) return;
    m_player->SeekTo(timeNs);
    // Views are told now; the landing is announced by OnWake, when the player's jump count has
    // changed.
    emit moved();
}

void RecordingPlayback::SeekBy(int64_t deltaNs) { SeekTo(positionNs() + deltaNs); }

void RecordingPlayback::StepForward() {
    if (m_player == nullptr) return;
    m_player->StepForward();
    FollowPlaying();
}

void RecordingPlayback::StepBack() {
    if (m_player == nullptr) return;
    m_player->StepBack();
    FollowPlaying();
}

void RecordingPlayback::SetSpeed(double speed) {
    if (m_player == nullptr) return;
    m_player->SetSpeed(speed);
    emit stateChanged();
    emit moved();
}

void RecordingPlayback::SetLoop(bool loop) {
    if (m_player == nullptr) return;
    m_player->SetLoop(loop);
    emit stateChanged();
}

bool RecordingPlayback::NextMarker(uint32_t kinds) {
    int64_t at = 0;
    if (m_player == nullptr || !m_markers.Next(positionNs(), kinds, at)) return false;
    SeekTo(at);
    return true;
}

bool RecordingPlayback::PreviousMarker(uint32_t kinds) {
    int64_t at = 0;
    // Playing at 10.2 s with a marker at 10.0 s, the search starts from 9.7 s and skips it; at
    // 10.8 s it starts from 10.3 s and finds it.
    const int64_t from = positionNs() - (playing() ? kPreviousWhilePlayingNs : 0);
    if (m_player == nullptr || !m_markers.Previous(from, kinds, at)) return false;
    SeekTo(at);
    return true;
}

std::string RecordingPlayback::marksPath() const { return MarksPathFor(m_path); }

int RecordingPlayback::AddBookmark(int64_t timeNs, const std::string& text) {
    if (m_player == nullptr) return EINVAL;
    // Clamped first, so that the list and the file get the same time, within the recording.
    const Mark mark{std::clamp(timeNs, firstNs(), lastNs()), KindWord(MarkKind::kBookmark), text};
    m_markers.AddMark(mark);
    emit marksChanged();
    return AppendMark(marksPath(), mark);
}

void RecordingPlayback::SetIn(int64_t timeNs) {
    m_inNs = std::clamp(timeNs, firstNs(), lastNs());
    // With the range at 10 to 20 s, a new start at 30 s unsets the old end, and range() then runs
    // to the last record.
    if (m_outNs >= 0 && m_outNs < m_inNs) m_outNs = -1;
    emit rangeChanged();
}

void RecordingPlayback::SetOut(int64_t timeNs) {
    m_outNs = std::clamp(timeNs, firstNs(), lastNs());
    if (m_inNs >= 0 && m_inNs > m_outNs) m_inNs = -1;
    emit rangeChanged();
}

void RecordingPlayback::SetRange(int64_t fromNs, int64_t toNs) {
    if (fromNs > toNs) std::swap(fromNs, toNs);
    // Clamping keeps the order the swap has set, so neither end has to be unset as in SetIn.
    m_inNs = std::clamp(fromNs, firstNs(), lastNs());
    m_outNs = std::clamp(toNs, firstNs(), lastNs());
    emit rangeChanged();
}

void RecordingPlayback::ClearRange() {
    m_inNs = -1;
    m_outNs = -1;
    emit rangeChanged();
}

ExportRange RecordingPlayback::range() const {
    return ExportRange{m_inNs >= 0 ? m_inNs : firstNs(), m_outNs >= 0 ? m_outNs : lastNs()};
}

int RecordingPlayback::Export(ExportFormat format, const std::string& outPath,
                              std::string& message) const {
    if (m_index == nullptr) {
        message = "no recording is open";
        return EINVAL;
    }
    if (outPath == m_path) {
        message = "a recording is never written over";
        return EEXIST;
    }
    return ExportCaptureRange(m_path, *m_index, range(), format, outPath, message);
}

void RecordingPlayback::OnJump(const DashLink::State& link, const PacketHistory& recent,
                               uint64_t from, int64_t) {
    // The player's thread, as the receive path: no read runs meanwhile.
    m_history.Restart();
    PacketHistory::Entry entry;
    // With `from` 40 and a count of 45, packets 40 to 44 are taken. They go straight into the
    // history rather than through the link, whose state is then set whole.
    for (uint64_t i = from; i < recent.Count(); ++i) {
        if (recent.Read(i, entry)) m_history.Push(entry.packet, entry.timeNs);
    }
    m_link.RestoreState(link);
}

void RecordingPlayback::OnWake() {
    if (m_player == nullptr) return;
    const CapturePlayer::Status status = m_player->status();
    // A count rather than a flag: jumps that land between two wakes are announced together, once.
    if (status.jumps != m_jumpsSeen) {
        m_jumpsSeen = status.jumps;
        emit jumped();
        emit moved();
    }
    FollowPlaying();
    // Several wakes may find the same failure text, so it is signalled only when it differs from
    // the last one shown.
    if (!status.failure.empty() && status.failure != m_failureShown) {
        m_failureShown = status.failure;
        emit failed(QString::fromStdString(status.failure));
    }
}

void RecordingPlayback::OnTick() {
    emit moved();
    FollowPlaying();
}

void RecordingPlayback::FollowPlaying() {
    if (m_player == nullptr) return;
    const CapturePlayer::Status status = m_player->status();
    // Started only when idle: starting a running QTimer begins its interval anew, and frequent
    // wakes could then hold the tick off.
    if (status.playing && !m_tick.isActive()) m_tick.start();
    if (!status.playing && m_tick.isActive()) m_tick.stop();
    if (status.playing != m_wasPlaying || status.atEnd != m_wasAtEnd) {
        m_wasPlaying = status.playing;
        m_wasAtEnd = status.atEnd;
        emit stateChanged();
        emit moved();
    }
}
