#include "session/recording_playback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/diag.h"
#include "comm/marks_file.h"
#include "platform/file_identity.h"
#include "platform/seekable_capture.h"
#include "session/playback_status.h"

namespace {

// While playing, "previous marker" skips one passed this recently, as a player's back
// button does; at rest it goes to the one just before.
constexpr int64_t kPreviousWhilePlayingNs = 500'000'000;

}  // namespace

RecordingPlayback::RecordingPlayback(SourceSwitch& sources, QObject* parent)
    : QObject(parent), m_sources(sources) {
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { OnTick(); });
    sources.Subscribe([this](const SourceEvent& e) {
        if (e.source != SourceKind::kRecording) return;
        if (e.kind == SourceEvent::Kind::kOpened) Opened();
        if (e.kind == SourceEvent::Kind::kClosed) Closed();
        if (e.kind == SourceEvent::Kind::kJumped) Jumped();
    });
}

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

void RecordingPlayback::Opened() {
    std::vector<Mark> marks;
    int bad = 0;
    if (const int failure = ReadMarks(marksPath(), marks, &bad); failure != 0) {
        Trace("RecordingPlayback: %s not read: %s\n", marksPath().c_str(), std::strerror(failure));
    } else if (bad > 0) {
        Trace("RecordingPlayback: %d lines of %s skipped\n", bad, marksPath().c_str());
    }
    m_markers.Reset(index(), std::move(marks));
    m_wasPlaying = false;
    m_wasAtEnd = false;
    m_failureShown.clear();
    m_inNs = -1;
    m_outNs = -1;
    emit marksChanged();
    emit rangeChanged();
    emit stateChanged();
    emit moved();
}

void RecordingPlayback::Closed() {
    m_tick.stop();
    m_markers.Reset(nullptr, {});
    m_inNs = -1;
    m_outNs = -1;
    emit stateChanged();
}

void RecordingPlayback::Jumped() {
    emit jumped();
    emit moved();
    Follow();
}

void RecordingPlayback::Follow() {
    if (control() == nullptr) return;
    FollowPlaying();
    const CapturePlayer::Status status = control()->status();
    if (!status.failure.empty() && status.failure != m_failureShown) {
        m_failureShown = status.failure;
        emit failed(QString::fromStdString(status.failure));
    }
}

std::string RecordingPlayback::fileName() const {
    const std::string& file = path();
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

int64_t RecordingPlayback::firstNs() const { return index() != nullptr ? index()->firstNs() : 0; }
int64_t RecordingPlayback::lastNs() const { return index() != nullptr ? index()->lastNs() : 0; }
int64_t RecordingPlayback::positionNs() const {
    return control() != nullptr ? control()->status().positionNs : 0;
}
bool RecordingPlayback::playing() const {
    return control() != nullptr && control()->status().playing;
}
bool RecordingPlayback::atEnd() const { return control() != nullptr && control()->status().atEnd; }
double RecordingPlayback::speed() const {
    return control() != nullptr ? control()->status().speed : 1;
}
bool RecordingPlayback::loop() const { return control() != nullptr && control()->status().loop; }

std::string RecordingPlayback::StatusText() const {
    if (control() == nullptr) return {};
    const CapturePlayer::Status status = control()->status();
    PlaybackLine line;
    line.file = fileName();
    line.positionNs = status.positionNs - firstNs();
    line.durationNs = lastNs() - firstNs();
    line.speed = status.speed;
    line.playing = status.playing;
    line.atEnd = status.atEnd;
    return PlaybackStatusText(line);
}

void RecordingPlayback::Play() {
    if (control() == nullptr) return;
    control()->Play();
    FollowPlaying();
}

void RecordingPlayback::Pause() {
    if (control() == nullptr) return;
    control()->Pause();
    FollowPlaying();
}

void RecordingPlayback::TogglePlay() {
    if (playing())
        Pause();
    else
        Play();
}

void RecordingPlayback::SeekTo(int64_t timeNs) {
    if (control() == nullptr) return;
    control()->SeekTo(timeNs);
    emit moved();
}

RecordingPlayback::EventSeek RecordingPlayback::SeekToEvent(int64_t timeNs) {
    if (!active()) return EventSeek::kNoRecording;
    if (timeNs < firstNs()) return EventSeek::kBeforeStart;
    if (timeNs > lastNs()) return EventSeek::kPastEnd;
    SeekTo(timeNs);
    return EventSeek::kSeeked;
}

void RecordingPlayback::SeekBy(int64_t deltaNs) { SeekTo(positionNs() + deltaNs); }

void RecordingPlayback::StepForward() {
    if (control() == nullptr) return;
    control()->StepForward();
    FollowPlaying();
}

void RecordingPlayback::StepBack() {
    if (control() == nullptr) return;
    control()->StepBack();
    FollowPlaying();
}

void RecordingPlayback::SetSpeed(double speed) {
    if (control() == nullptr) return;
    control()->SetSpeed(speed);
    emit stateChanged();
    emit moved();
}

void RecordingPlayback::SetLoop(bool loop) {
    if (control() == nullptr) return;
    control()->SetLoop(loop);
    emit stateChanged();
}

bool RecordingPlayback::NextMarker(uint32_t kinds) {
    int64_t at = 0;
    if (control() == nullptr || !m_markers.Next(positionNs(), kinds, at)) return false;
    SeekTo(at);
    return true;
}

bool RecordingPlayback::PreviousMarker(uint32_t kinds) {
    int64_t at = 0;
    const int64_t from = positionNs() - (playing() ? kPreviousWhilePlayingNs : 0);
    if (control() == nullptr || !m_markers.Previous(from, kinds, at)) return false;
    SeekTo(at);
    return true;
}

std::string RecordingPlayback::marksPath() const { return MarksPathFor(path()); }

int RecordingPlayback::AddBookmark(int64_t timeNs, const std::string& text) {
    if (control() == nullptr) return EINVAL;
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
    if (index() == nullptr) {
        message = "no recording is open";
        return EINVAL;
    }
    if (outPath == path() || SameFile(outPath, path())) {
        message = "a recording is never written over";
        return EEXIST;
    }
    return ExportCaptureRange(path(), *index(), range(), format, outPath, message);
}

void RecordingPlayback::OnTick() {
    emit moved();
    FollowPlaying();
}

void RecordingPlayback::FollowPlaying() {
    if (control() == nullptr) return;
    const CapturePlayer::Status status = control()->status();
    if (status.playing && !m_tick.isActive()) m_tick.start();
    if (!status.playing && m_tick.isActive()) m_tick.stop();
    if (status.playing != m_wasPlaying || status.atEnd != m_wasAtEnd) {
        m_wasPlaying = status.playing;
        m_wasAtEnd = status.atEnd;
        emit stateChanged();
        emit moved();
    }
}
