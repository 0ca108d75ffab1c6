// What a player knows of a capture before it plays a record of it, from one pass over the
// file when the recording opens: how many records it holds and over what time, a checkpoint
// every so many records (where the record lies in the file, and the link's state before it:
// counters, partial frame, sequence, lamps, read-outs), so that reaching any moment replays
// at most one checkpoint's worth of records into a link; and the moments worth a marker on
// the slider (damaged frames, sequence gaps, the device lost and back, start and end).
//
// Times: the records' wall-clock times, held to never go back (a record older than the one
// before it plays at that one's time), which is the clock a recording plays on.
//
// Memory: a checkpoint per 1024 records or 256 KiB of stream, whichever comes first, and at
// most kMaxMarkers markers, so even a capture of gigabytes costs a few megabytes here.
//
// Built on one thread; afterwards read-only, shared by the player's thread and the owner's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/dash_link.h"

class SeekableCapture;

// The display rate of the links that replay a capture to work out its states (the index's,
// the player's): they show nothing, and a landing shows its packet whole, so their read-outs
// refresh as seldom as a rate may have them.
inline constexpr int kQuietSkipFrames = 40;

enum class MarkerKind : uint8_t {
    kStart,        // the capture's first read
    kEnd,          // its last read
    kDamaged,      // a read that brought a bad CRC or a runt
    kGap,          // a read that brought a packet out of sequence: frames lost on the way
    kLost,         // the last read before more than a second without any
    kReconnected,  // the first read after it
};

struct CaptureMarker {
    int64_t timeNs;
    MarkerKind kind;
};

class CaptureIndex {
  public:
    static constexpr uint64_t kCheckpointRecords = 1024;
    static constexpr uint64_t kCheckpointStreamBytes = 256 * 1024;
    // A pause in the reads longer than this was the device going away.
    static constexpr int64_t kLostAfterNs = 1'000'000'000;
    static constexpr std::size_t kMaxMarkers = 1 << 18;

    struct Checkpoint {
        uint64_t record;       // the record it stands before, from 0
        uint64_t offset;       // where that record starts in the file
        int64_t timeNs;        // that record's time
        uint64_t streamBytes;  // stream bytes in the records before it
        uint64_t accepted;     // packets the link accepted before it
        DashLink::State link;  // the link's state before it
    };

    // How far the pass has come, 0..1; returning false abandons it.
    using Progress = std::function<bool(double done)>;

    // Reads the capture once from where it stands after Open. False with `error` when it
    // cannot be read, holds no record, or the pass was abandoned. A capture cut short or
    // damaged after its first record is indexed up to its last good record; damage() then
    // says what ended it.
    bool Build(SeekableCapture& capture, const Progress& progress, std::string& error);

    // Records to play: those after the last good one (damage, a cut) are never read.
    uint64_t records() const { return m_records; }
    int64_t firstNs() const { return m_firstNs; }
    int64_t lastNs() const { return m_lastNs; }
    uint64_t streamBytes() const { return m_streamBytes; }
    const std::string& damage() const { return m_damage; }

    const std::vector<Checkpoint>& checkpoints() const { return m_checkpoints; }
    // The checkpoint to start from for the state at `timeNs` (every record at or before it
    // fed): the last one standing before a record no later than `timeNs`; the first one
    // before the capture's start.
    const Checkpoint& CheckpointFor(int64_t timeNs) const;
    // The last checkpoint with no more than `bytes` of stream before it.
    const Checkpoint& CheckpointAtStream(uint64_t bytes) const;

    // In time order; at most kMaxMarkers (markersLeftOut() counts what did not fit).
    const std::vector<CaptureMarker>& markers() const { return m_markers; }
    uint64_t markersLeftOut() const { return m_markersLeftOut; }

  private:
    void AddMarker(int64_t timeNs, MarkerKind kind);

    uint64_t m_records = 0;
    int64_t m_firstNs = 0;
    int64_t m_lastNs = 0;
    uint64_t m_streamBytes = 0;
    std::string m_damage;
    std::vector<Checkpoint> m_checkpoints;
    std::vector<CaptureMarker> m_markers;
    uint64_t m_markersLeftOut = 0;
};
