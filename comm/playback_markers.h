// The markers of a recording being played, as the slider shows them and the next/previous
// keys go through them: what the capture index found (start and end, damaged frames,
// sequence gaps, the device lost and back) and the marks of the marks file (bookmarks and
// alarms), each list in time order. Kinds are bits, so a view picks which it shows.
//
// A value owned by the session's playback side; one thread (the window's). No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comm/capture_index.h"
#include "comm/marks_file.h"

enum PlaybackMarkerKind : int {
    kMarkerStart,
    kMarkerEnd,
    kMarkerDamaged,
    kMarkerGap,
    kMarkerLost,
    kMarkerReconnected,
    kMarkerBookmark,
    kMarkerWarning,
    kMarkerCritical,
    kMarkerKindCount
};
inline constexpr uint32_t MarkerBit(int kind) { return 1u << kind; }
inline constexpr uint32_t kAllMarkerKinds = (1u << kMarkerKindCount) - 1;

// The index's kind as a marker kind, and a mark's.
int MarkerKindOf(MarkerKind kind);
int MarkerKindOf(const Mark& mark);

class PlaybackMarkers {
  public:
    // The index's markers (the index must outlive this object) and the file's marks.
    void Reset(const CaptureIndex* index, std::vector<Mark> marks);
    void AddMark(const Mark& mark);

    const std::vector<Mark>& marks() const { return m_marks; }
    // Every marker of the index, in time order (empty without an index).
    const std::vector<CaptureMarker>& indexMarkers() const;

    // The time of the first marker of one of `kinds` after `timeNs` (the last before it);
    // false when there is none.
    bool Next(int64_t timeNs, uint32_t kinds, int64_t& at) const;
    bool Previous(int64_t timeNs, uint32_t kinds, int64_t& at) const;
    // How many markers of `kind` there are.
    std::size_t Count(int kind) const;
    // Calls `visit(timeNs, kind)` for every marker of `kinds`, index markers first.
    template <typename Visit>
    void ForEach(uint32_t kinds, Visit&& visit) const {
        for (const CaptureMarker& m : indexMarkers()) {
            const int kind = MarkerKindOf(m.kind);
            if ((kinds & MarkerBit(kind)) != 0) visit(m.timeNs, kind);
        }
        for (const Mark& mark : m_marks) {
            const int kind = MarkerKindOf(mark);
            if ((kinds & MarkerBit(kind)) != 0) visit(mark.unixTimeNs, kind);
        }
    }

  private:
    const CaptureIndex* m_index = nullptr;
    std::vector<Mark> m_marks;  // in time order
};
