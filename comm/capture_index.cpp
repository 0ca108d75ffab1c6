#include "comm/capture_index.h"

#include <algorithm>

#include "link/dash_sink.h"
#include "platform/seekable_capture.h"

namespace {

// The pass tells its progress about every this many bytes of file.
constexpr uint64_t kProgressEveryBytes = 4u << 20;

}  // namespace

void CaptureIndex::AddMarker(int64_t timeNs, MarkerKind kind) {
    if (m_markers.size() >= kMaxMarkers) {
        ++m_markersLeftOut;
        return;
    }
    m_markers.push_back(CaptureMarker{timeNs, kind});
}

bool CaptureIndex::Build(SeekableCapture& capture, const Progress& progress, std::string& error) {
    // A link of its own, showing nothing, runs the whole stream as the session's will.
    NullSink sink;
    DashLink link(sink);
    link.ResetStats();
    link.set_verbosity(2);

    uint64_t accepted = 0;
    uint64_t sinceCheckpoint = 0;
    uint64_t bytesSinceCheckpoint = 0;
    uint64_t progressDue = kProgressEveryBytes;
    const double size = static_cast<double>(std::max<uint64_t>(1, capture.size()));
    const auto reached = [&](uint64_t offset) {
        if (offset < progressDue || !progress) return true;
        progressDue = offset + kProgressEveryBytes;
        return progress(static_cast<double>(offset) / size);
    };
    CaptureRecordAt record;
    for (;;) {
        // A long stretch without a record (a pcapng of many sections) shows progress too.
        const SeekableCapture::Next next = capture.Read(record, kProgressEveryBytes);
        if (next == SeekableCapture::kWalked) {
            if (!reached(capture.position())) {
                error = "opening was cancelled";
                return false;
            }
            continue;
        }
        if (next == SeekableCapture::kEnd) break;
        if (next != SeekableCapture::kRecord) {
            m_damage =
                next == SeekableCapture::kTruncated ? "it ends inside a record" : capture.message();
            break;
        }
        // A record without a time of its own (kNoTime) happened after the one before it.
        const int64_t timeNs = m_records == 0 ? std::max<int64_t>(record.unixTimeNs, 0)
                                              : std::max(record.unixTimeNs, m_lastNs);
        if (m_records == 0 || sinceCheckpoint >= kCheckpointRecords ||
            bytesSinceCheckpoint >= kCheckpointStreamBytes) {
            Checkpoint checkpoint{m_records, record.offset, timeNs, m_streamBytes, accepted, {}};
            link.SaveState(checkpoint.link);
            m_checkpoints.push_back(checkpoint);
            sinceCheckpoint = 0;
            bytesSinceCheckpoint = 0;
        }
        if (m_records == 0) {
            m_firstNs = timeNs;
            AddMarker(timeNs, MarkerKind::kStart);
        } else if (timeNs - m_lastNs > kLostAfterNs) {
            AddMarker(m_lastNs, MarkerKind::kLost);
            AddMarker(timeNs, MarkerKind::kReconnected);
        }

        const int32_t okBefore = link.Stat(kStatRxOk);
        const int32_t damagedBefore = link.Stat(kStatBadCk) + link.Stat(kStatRunt);
        const int32_t gapsBefore = link.Stat(kStatWrongPkt);
        link.NoteRead(record.count);
        link.RxProcessBytes(static_cast<int>(record.count), record.bytes);
        accepted += static_cast<uint32_t>(link.Stat(kStatRxOk) - okBefore);
        if (link.Stat(kStatBadCk) + link.Stat(kStatRunt) != damagedBefore)
            AddMarker(timeNs, MarkerKind::kDamaged);
        if (link.Stat(kStatWrongPkt) != gapsBefore) AddMarker(timeNs, MarkerKind::kGap);

        ++m_records;
        ++sinceCheckpoint;
        bytesSinceCheckpoint += record.count;
        m_streamBytes += record.count;
        m_lastNs = timeNs;
        if (!reached(record.offset)) {
            error = "opening was cancelled";
            return false;
        }
    }
    if (m_records == 0) {
        error = m_damage.empty() ? "it holds no reads" : m_damage;
        return false;
    }
    AddMarker(m_lastNs, MarkerKind::kEnd);
    if (progress) progress(1.0);
    return true;
}

// Checkpoint times ascend but can repeat, and upper_bound steps past equal ones: with 10, 50, 50
// and 90, asking for 50 gives the second 50, 49 gives 10, and 5 falls back to the first. The list
// must not be empty.
const CaptureIndex::Checkpoint& CaptureIndex::CheckpointFor(int64_t timeNs) const {
    const auto after =
        std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), timeNs,
                         [](int64_t t, const Checkpoint& c) { return t < c.timeNs; });
    return after == m_checkpoints.begin() ? m_checkpoints.front() : *(after - 1);
}

// The same search by stream position: with checkpoints at 0 and 262144 bytes, 262143 gives the
// first and 262144 the second.
const CaptureIndex::Checkpoint& CaptureIndex::CheckpointAtStream(uint64_t bytes) const {
    const auto after =
        std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), bytes,
                         [](uint64_t b, const Checkpoint& c) { return b < c.streamBytes; });
    return after == m_checkpoints.begin() ? m_checkpoints.front() : *(after - 1);
}
