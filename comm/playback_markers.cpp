/*
 * Merges two time-ordered lists, the capture index's markers and the user's marks, into one set of
 * kinds that can be searched and counted. Reset must come first for the index to be seen; without
 * one only the marks count. Next, Previous and Count all go through ForEach, which filters by kind
 * bits.
 */
#include "comm/playback_markers.h"

#include <algorithm>

namespace {

const std::vector<CaptureMarker> kNoMarkers;

bool EarlierMark(const Mark& a, const Mark& b) { return a.unixTimeNs < b.unixTimeNs; }

}  // namespace

int MarkerKindOf(MarkerKind kind) {
    switch (kind) {
        case MarkerKind::kStart:
            return kMarkerStart;
        case MarkerKind::kEnd:
            return kMarkerEnd;
        case MarkerKind::kDamaged:
            return kMarkerDamaged;
        case MarkerKind::kGap:
            return kMarkerGap;
        case MarkerKind::kLost:
            return kMarkerLost;
        case MarkerKind::kReconnected:
            return kMarkerReconnected;
    }
    return kMarkerBookmark;
}

int MarkerKindOf(const Mark& mark) {
    switch (KindOf(mark)) {
        case MarkKind::kWarning:
            return kMarkerWarning;
        case MarkKind::kCritical:
            return kMarkerCritical;
        case MarkKind::kBookmark:
            break;
    }
    return kMarkerBookmark;
}

void PlaybackMarkers::Reset(const CaptureIndex* index, std::vector<Mark> marks) {
    m_index = index;
    m_marks = std::move(marks);
    // Marks with equal times keep the order they came in; AddMark's upper_bound relies on this
    // sorting and puts a new mark after its equals.
    std::stable_sort(m_marks.begin(), m_marks.end(), EarlierMark);
}

void PlaybackMarkers::AddMark(const Mark& mark) {
    m_marks.insert(std::upper_bound(m_marks.begin(), m_marks.end(), mark, EarlierMark), mark);
}

const std::vector<CaptureMarker>& PlaybackMarkers::indexMarkers() const {
    return m_index != nullptr ? m_index->markers() : kNoMarkers;
}

// ForEach visits one list after the other, so times can step back and the first hit need not be
// the nearest. With index markers at 10 and 40 and a mark at 20, Next(15) takes 40, then 20. `at`
// is unchanged when nothing is found.
bool PlaybackMarkers::Next(int64_t timeNs, uint32_t kinds, int64_t& at) const {
    bool found = false;
    ForEach(kinds, [&](int64_t t, int) {
        if (t > timeNs && (!found || t < at)) {
            at = t;
            found = true;
        }
    });
    return found;
}

bool PlaybackMarkers::Previous(int64_t timeNs, uint32_t kinds, int64_t& at) const {
    bool found = false;
    ForEach(kinds, [&](int64_t t, int) {
        if (t < timeNs && (!found || t > at)) {
            at = t;
            found = true;
        }
    });
    return found;
}

std::size_t PlaybackMarkers::Count(int kind) const {
    std::size_t count = 0;
    ForEach(MarkerBit(kind), [&count](int64_t, int) { ++count; });
    return count;
}
