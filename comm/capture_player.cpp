#include "comm/capture_player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "base/diag.h"
#include "base/mutex.h"
#include "base/saturating.h"
#include "comm/playback_clock.h"
#include "comm/source_thread.h"
#include "link/dash_sink.h"
#include "platform/clock.h"
#include "platform/seekable_capture.h"

namespace {

// As fast as possible, the thread looks at its controls after this many records.
constexpr int kFastBatch = 64;
// The longest single wait of the thread: a record due far ahead (a capture whose times jump
// by years) is waited for in steps.
constexpr int64_t kLongestWaitNs = int64_t{3600} * 1'000'000'000;
// The time of no record: there is none left to deliver.
constexpr int64_t kNoRecord = INT64_MAX;

enum class Request { kNone, kJump, kStepForward, kStepBack };

}  // namespace

// Everything the player's thread touches, so it may outlive its CapturePlayer.
struct CapturePlayer::Shared {
    Shared(std::string p, std::shared_ptr<const CaptureIndex> i)
        : path(std::move(p)), index(std::move(i)), link(sink) {
        link.set_verbosity(2);
        link.SetSkipFrames(kQuietSkipFrames);
        link.SetPacketHistory(&history);
    }

    const std::string path;
    const std::shared_ptr<const CaptureIndex> index;
    std::function<void()> notify;
    std::unique_ptr<ReceiverGate> gate;  // set by Start before the thread runs

    // The thread's own: the file, and the link and history that jumps are worked out in.
    SeekableCapture capture;
    NullSink sink;
    DashLink link;
    PacketHistory history;
    // The record to deliver next, read ahead; its bytes are valid until the next Read or Seek.
    bool haveNext = false;
    CaptureRecordAt next{};
    uint64_t recordsRead = 0;  // in this pass: the number of the record the next Read returns
    int64_t nextTimeNs = 0;
    int64_t lastPassNs = 0;

    // The controls.
    mutable Mutex mutex;
    std::condition_variable_any changed;
    bool playing GUARDED_BY(mutex) = false;
    double speed GUARDED_BY(mutex) = 1;
    bool loop GUARDED_BY(mutex) = false;
    // Position while playing: anchorPos + (now - anchorSteady) * speed; at rest anchorPos.
    int64_t anchorPosNs GUARDED_BY(mutex) = 0;
    int64_t anchorSteadyNs GUARDED_BY(mutex) = 0;
    Request request GUARDED_BY(mutex) = Request::kJump;  // the landing at the start
    SourceJump::Kind requestKind GUARDED_BY(mutex) = SourceJump::Kind::kStart;
    int64_t requestNs GUARDED_BY(mutex) = 0;
    // Looping: the steady time the pass through the capture began, and the one before which
    // the next pass does not begin.
    int64_t loopPassNs GUARDED_BY(mutex) = 0;
    int64_t holdUntilNs GUARDED_BY(mutex) = 0;
    // The time of the next record not yet delivered; kNoRecord when none is left. Where the
    // last jump landed.
    int64_t pendingNs GUARDED_BY(mutex) = kNoRecord;
    int64_t landedNs GUARDED_BY(mutex) = 0;
    bool atEnd GUARDED_BY(mutex) = false;
    bool stopping GUARDED_BY(mutex) = false;
    bool ended GUARDED_BY(mutex) = false;
    uint64_t jumpsLanded GUARDED_BY(mutex) = 0;
    std::string failure GUARDED_BY(mutex);

    int64_t PositionLocked(int64_t nowNs) const REQUIRES(mutex) {
        if (!playing || speed == kFastest) return anchorPosNs;
        return PlayedTo(anchorPosNs, anchorSteadyNs, speed, nowNs, index->lastNs());
    }
    // Owner: a new position from now on, carried out by a jump.
    void RequestLocked(Request what, int64_t timeNs, SourceJump::Kind kind) REQUIRES(mutex) {
        request = what;
        requestKind = kind;
        requestNs = std::clamp(timeNs, index->firstNs(), index->lastNs());
        anchorPosNs = what == Request::kJump ? requestNs : anchorPosNs;
        anchorSteadyNs = MonotonicNs();
        holdUntilNs = 0;
        atEnd = false;
        changed.notify_all();
    }
    // Thread: what comes next is known to the owner's clock.
    void PublishNext() {
        MutexLock lock(mutex);
        pendingNs = haveNext ? nextTimeNs : kNoRecord;
    }

    // Thread: the file no longer holds what the index found in it; playing stops there.
    void Fail() {
        MutexLock lock(mutex);
        failure = "reading " + path + " failed: " +
                  (capture.message().empty() ? "the file changed" : capture.message());
        anchorPosNs = PositionLocked(MonotonicNs());
        playing = false;
    }
    // Thread: reads the record after the current one into `next`, its time held to no less
    // than `floorNs`; false at the end or on failure (then `failure` says why).
    bool ReadNext(int64_t floorNs);
    // Thread: the player's link and history as they stand once every record up to `timeNs`
    // is fed, and the first record after it read ahead.
    void Replay(int64_t timeNs);
    // Thread: hands the replayed state over as a jump of `kind`; false once the gate is closed.
    bool Deliver(int64_t positionNs, SourceJump::Kind kind);
    // Thread: the time of the next record after `timeNs` that brings an accepted packet, and
    // of the last one before the packet shown at `timeNs`.
    int64_t NextPacketTime(int64_t timeNs);
    int64_t PreviousPacketTime(int64_t timeNs);
    void Notify() {
        if (notify) notify();
    }
};

bool CapturePlayer::Shared::ReadNext(int64_t floorNs) {
    haveNext = false;
    // The index ends at the last good record; what follows it is never read.
    if (recordsRead >= index->records()) return false;
    if (capture.Read(next) != SeekableCapture::kRecord) {
        // The index read this record when the recording opened: the file changed since.
        Fail();
        return false;
    }
    ++recordsRead;
    nextTimeNs = std::max(next.unixTimeNs, floorNs);
    haveNext = true;
    return true;
}

void CapturePlayer::Shared::Replay(int64_t timeNs) {
    const CaptureIndex& x = *index;
    // Far enough back for the history's stretch, but never more than its bytes' worth.
    const CaptureIndex::Checkpoint& target = x.CheckpointFor(timeNs);
    const CaptureIndex::Checkpoint* from = &x.CheckpointFor(timeNs - kHistoryLeadNs);
    const uint64_t leadBytes =
        target.streamBytes > kHistoryLeadBytes ? target.streamBytes - kHistoryLeadBytes : 0;
    const CaptureIndex::Checkpoint& byBytes = x.CheckpointAtStream(leadBytes);
    if (byBytes.record > from->record) from = &byBytes;

    link.RestoreState(from->link);
    history.Restart();
    haveNext = false;
    if (!capture.Seek(from->offset)) {
        Fail();
        return;
    }
    recordsRead = from->record;
    // The checkpoint's time is its record's, already held to those before it.
    int64_t floorNs = from->timeNs;
    for (;;) {
        if (!ReadNext(floorNs)) return;
        if (nextTimeNs > timeNs) return;  // the first record after the place, read ahead
        floorNs = nextTimeNs;
        link.SetReceiveTime(nextTimeNs);
        link.NoteRead(next.count);
        link.RxProcessBytes(static_cast<int>(next.count), next.bytes);
    }
}

bool CapturePlayer::Shared::Deliver(int64_t positionNs, SourceJump::Kind kind) {
    const uint64_t from = history.Oldest();
    const uint64_t count = history.Count();
    PacketHistory::Entry newest;
    // At rest the read-outs show the packet of the moment, whatever the display rate.
    if (count > from && history.Read(count - 1, newest)) link.ShowWhole(newest.packet);
    DashLink::State state;
    link.SaveState(state);
    const SourceJump jump{kind, positionNs, state, history, from};
    return gate->Pass([&](ReadReceiver& r) { r.OnJump(jump); });
}

int64_t CapturePlayer::Shared::NextPacketTime(int64_t timeNs) {
    Replay(timeNs);
    while (haveNext) {
        const int32_t before = link.Stat(kStatRxOk);
        link.NoteRead(next.count);
        link.RxProcessBytes(static_cast<int>(next.count), next.bytes);
        if (link.Stat(kStatRxOk) != before) return nextTimeNs;
        ReadNext(nextTimeNs);
    }
    return index->lastNs();
}

int64_t CapturePlayer::Shared::PreviousPacketTime(int64_t timeNs) {
    Replay(timeNs);
    const uint64_t oldest = history.Oldest();
    uint64_t i = history.Count();
    PacketHistory::Entry entry;
    if (i == oldest || !history.Read(i - 1, entry)) return index->firstNs();
    const int64_t shown = entry.timeNs;
    while (i > oldest) {
        --i;
        if (history.Read(i, entry) && entry.timeNs < shown) return entry.timeNs;
    }
    return index->firstNs();
}

CapturePlayer::CapturePlayer(std::string path, std::shared_ptr<const CaptureIndex> index)
    : m_index(index), m_shared(std::make_shared<Shared>(std::move(path), std::move(index))) {
    MutexLock lock(m_shared->mutex);
    m_shared->requestNs = m_index->firstNs();
    m_shared->anchorPosNs = m_index->firstNs();
    m_shared->landedNs = m_index->firstNs();
}

CapturePlayer::~CapturePlayer() { Stop(); }

void CapturePlayer::SetNotify(std::function<void()> notify) {
    m_shared->notify = std::move(notify);
}

bool CapturePlayer::Start(ReadReceiver& receiver, SourceEnd& error) {
    if (m_thread.joinable() || m_shared->gate != nullptr) {
        error = SourceEnd{EBUSY, "start the player"};
        return false;
    }
    if (!m_shared->capture.Open(m_shared->path)) {
        error = SourceEnd{EIO, m_shared->capture.message()};
        return false;
    }
    m_shared->gate = std::make_unique<ReceiverGate>(receiver);
    if (StartSourceThread(
            m_thread, [shared = m_shared] { Run(shared); }, "start the player", error))
        return true;
    m_shared->gate->Close();
    return false;
}

void CapturePlayer::Stop() {
    if (!m_thread.joinable()) return;
    bool ended = false;
    {
        MutexLock lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
        ended = m_shared->changed.wait_for(
            m_shared->mutex, std::chrono::milliseconds(kStopWaitMs),
            [this]() REQUIRES(m_shared->mutex) { return m_shared->ended; });
    }
    FinishSourceThread(m_thread, *m_shared->gate, ended,
                       "CapturePlayer: the player is stuck reading the file; left to end alone");
}

void CapturePlayer::Play() {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    if (s.playing) return;
    // At the end, play means from the start again.
    if (s.atEnd) s.RequestLocked(Request::kJump, m_index->firstNs(), SourceJump::Kind::kSeek);
    s.playing = true;
    s.anchorSteadyNs = MonotonicNs();
    s.loopPassNs = s.anchorSteadyNs;
    s.changed.notify_all();
}

void CapturePlayer::Pause() {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    if (!s.playing) return;
    const int64_t position = s.PositionLocked(MonotonicNs());
    s.playing = false;
    // Landing where it stopped brings the reads not yet due and shows that moment's packet.
    s.RequestLocked(Request::kJump, position, SourceJump::Kind::kPause);
}

void CapturePlayer::SeekTo(int64_t timeNs) {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    s.RequestLocked(Request::kJump, timeNs, SourceJump::Kind::kSeek);
}

void CapturePlayer::SetSpeed(double speed) {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    const int64_t now = MonotonicNs();
    s.anchorPosNs = s.PositionLocked(now);
    s.anchorSteadyNs = now;
    s.speed = speed == kFastest ? kFastest : std::clamp(speed, kMinSpeed, kMaxSpeed);
    s.changed.notify_all();
}

void CapturePlayer::SetLoop(bool loop) {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    s.loop = loop;
    s.changed.notify_all();
}

void CapturePlayer::StepForward() {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    const int64_t position = s.PositionLocked(MonotonicNs());
    s.playing = false;
    s.anchorPosNs = position;
    s.RequestLocked(Request::kStepForward, position, SourceJump::Kind::kSeek);
}

void CapturePlayer::StepBack() {
    Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    const int64_t position = s.PositionLocked(MonotonicNs());
    s.playing = false;
    s.anchorPosNs = position;
    s.RequestLocked(Request::kStepBack, position, SourceJump::Kind::kSeek);
}

CapturePlayer::Status CapturePlayer::status() const {
    const Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    Status status;
    status.positionNs = s.PositionLocked(MonotonicNs());
    // While a jump is on its way the stream stands where the last one landed.
    status.clockNs = s.request != Request::kNone ? s.landedNs
                     : s.pendingNs != kNoRecord && s.pendingNs - 1 < status.positionNs
                         ? std::max(s.pendingNs - 1, s.landedNs)
                         : status.positionNs;
    status.playing = s.playing;
    status.speed = s.speed;
    status.loop = s.loop;
    status.atEnd = s.atEnd;
    status.jumps = s.jumpsLanded;
    status.pending = s.request != Request::kNone;
    status.failure = s.failure;
    return status;
}

const std::string& CapturePlayer::path() const { return m_shared->path; }

int64_t CapturePlayer::SteadyTimeOf(int64_t timeNs) const {
    const Shared& s = *m_shared;
    MutexLock lock(s.mutex);
    if (!s.playing || s.speed == kFastest) return kNeverNs;
    return std::max(SteadyTimeAt(s.anchorPosNs, s.anchorSteadyNs, s.speed, timeNs), s.holdUntilNs);
}

void CapturePlayer::Run(std::shared_ptr<Shared> shared) {
    Shared& s = *shared;
    Trace("CapturePlayer: playing %s\n", s.path.c_str());
    for (;;) {
        Request request = Request::kNone;
        SourceJump::Kind kind = SourceJump::Kind::kSeek;
        int64_t requestNs = 0;
        bool reachedEnd = false;
        int64_t targetNs = 0;
        bool fastest = false;
        {
            MutexLock lock(s.mutex);
            for (;;) {
                if (s.stopping) break;
                if (s.request != Request::kNone) {
                    request = s.request;
                    kind = s.requestKind;
                    requestNs = s.requestNs;
                    break;
                }
                if (!s.playing) {
                    s.changed.wait(s.mutex);
                    continue;
                }
                const int64_t now = MonotonicNs();
                // A loop's next pass waits its turn, whatever it holds and however fast.
                if (now < s.holdUntilNs) {
                    s.changed.wait_for(s.mutex, std::chrono::nanoseconds(
                                                    std::min(s.holdUntilNs - now, kLongestWaitNs)));
                    continue;
                }
                if (!s.haveNext) {
                    reachedEnd = true;
                    break;
                }
                fastest = s.speed == kFastest;
                if (fastest) break;
                // One pass at most every kPassNs: what came due meanwhile goes in one go.
                targetNs = s.PositionLocked(now);
                const int64_t dueNs =
                    SteadyTimeAt(s.anchorPosNs, s.anchorSteadyNs, s.speed, s.nextTimeNs);
                const int64_t wakeNs = std::max(dueNs, s.lastPassNs + kPassNs);
                if (wakeNs <= now && s.nextTimeNs <= targetNs) break;
                const int64_t waitNs = std::clamp<int64_t>(
                    wakeNs == kNeverNs ? kLongestWaitNs : wakeNs - now, 100'000, kLongestWaitNs);
                s.changed.wait_for(s.mutex, std::chrono::nanoseconds(waitNs));
            }
            if (s.stopping) break;
        }

        if (reachedEnd) {
            {
                MutexLock lock(s.mutex);
                if (s.loop && s.failure.empty()) {
                    // The next pass begins one mean gap after the last record, at the speed,
                    // and no sooner than a reader's pass after this one began.
                    const CaptureIndex& x = *s.index;
                    const int64_t meanGapNs =
                        x.records() > 1
                            ? (x.lastNs() - x.firstNs()) / static_cast<int64_t>(x.records() - 1)
                            : 0;
                    const int64_t now = MonotonicNs();
                    const int64_t afterGap =
                        s.speed == kFastest ? now : SteadyTimeAt(0, now, s.speed, meanGapNs);
                    const int64_t holdUntil =
                        std::max(afterGap, SaturatingAdd(s.loopPassNs, kPassNs));
                    s.RequestLocked(Request::kJump, x.firstNs(), SourceJump::Kind::kSeek);
                    s.holdUntilNs = holdUntil;
                } else {
                    // Landing on the last record shows its packet whole.
                    s.playing = false;
                    s.RequestLocked(Request::kJump, s.index->lastNs(), SourceJump::Kind::kPause);
                    s.atEnd = s.failure.empty();
                }
            }
            continue;
        }

        if (request != Request::kNone) {
            int64_t landNs = requestNs;
            if (request == Request::kStepForward) landNs = s.NextPacketTime(requestNs);
            if (request == Request::kStepBack) landNs = s.PreviousPacketTime(requestNs);
            s.Replay(landNs);
            if (!s.Deliver(landNs, kind)) break;
            {
                MutexLock lock(s.mutex);
                s.pendingNs = s.haveNext ? s.nextTimeNs : kNoRecord;
                s.landedNs = landNs;
                // A newer request made meanwhile is carried out next; this one is done.
                if (s.request == request && s.requestNs == requestNs) {
                    s.request = Request::kNone;
                    s.anchorPosNs = landNs;
                    // A loop's pass plays from the moment it may begin.
                    s.anchorSteadyNs = std::max(MonotonicNs(), s.holdUntilNs);
                    s.loopPassNs = s.anchorSteadyNs;
                }
                ++s.jumpsLanded;
            }
            s.Notify();
            continue;
        }

        // Deliver what is due.
        s.lastPassNs = MonotonicNs();
        int delivered = 0;
        int64_t lastNs = 0;
        bool open = true;
        while (s.haveNext && (fastest ? delivered < kFastBatch : s.nextTimeNs <= targetNs)) {
            const SourceRead read{s.next.bytes, s.next.count, s.nextTimeNs, s.nextTimeNs};
            open = s.gate->Pass([&](ReadReceiver& r) { r.OnRead(read); });
            if (!open) break;
            lastNs = s.nextTimeNs;
            ++delivered;
            s.ReadNext(s.nextTimeNs);
        }
        if (!open) break;
        s.PublishNext();
        if (fastest && delivered > 0) {
            MutexLock lock(s.mutex);
            if (s.request == Request::kNone) s.anchorPosNs = lastNs;
        }
        bool failed = false;
        {
            MutexLock lock(s.mutex);
            failed = !s.failure.empty() && !s.playing;
        }
        if (failed) s.Notify();
    }
    Trace("CapturePlayer: stopped\n");
    MutexLock lock(s.mutex);
    s.ended = true;
    s.changed.notify_all();
}
