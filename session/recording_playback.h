// The session's playback side: the controls of a recording played in place of the port. It
// reads and indexes a capture (comm/capture_index.h) for the source switch to play, drives the
// switch's player (comm/capture_player.h), keeps the markers of the slider (the index's and
// those of the marks file beside the capture, FILE.pcap.marks), the range to export, and the
// line the status bar shows. The transport bar is a view of it. LinkSession owns it and tells
// it what the switch does (a recording opened, closed, jumped; the player's state changed).
// The player's jumps reach the session's link and history through the receive path, as reads
// do.
//
// Threads. Every member function and signal is the owner's thread's (the window's). While
// playing, a tick of 10 a second (the clock's tenths) moves the position the views show; at
// rest nothing runs.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/capture_export.h"
#include "comm/capture_index.h"
#include "comm/capture_player.h"
#include "comm/playback_markers.h"
#include "session/source_switch.h"

class RecordingPlayback : public QObject {
    Q_OBJECT

  public:
    static constexpr int kTickMs = 100;
    // The speeds the transport bar offers, slowest first; CapturePlayer::kFastest last.
    static constexpr double kSpeeds[] = {0.1, 0.25, 0.5, 1, 2, 4, 8, 16, CapturePlayer::kFastest};

    // A capture read and indexed, not playing yet.
    using Loaded = RecordingFile;

    // Follows `sources`: a recording opened, closed, jumped.
    RecordingPlayback(SourceSwitch& sources, QObject* parent);
    RecordingPlayback(const RecordingPlayback&) = delete;
    RecordingPlayback& operator=(const RecordingPlayback&) = delete;

    // Reads `path` once and indexes it. False with `error` in words ("it is no capture (pcap
    // or pcapng)", "link type 1, not 147 ...", the system's text) when it cannot be played.
    static bool Load(const std::string& path, const CaptureIndex::Progress& progress,
                     Loaded& loaded, std::string& error);
    // After a wake: the player's state may have changed (playing, the end reached, reading
    // failed).
    void Follow();
    bool active() const { return player() != nullptr; }

    const std::string& path() const { return m_sources.recordingPath(); }
    std::string fileName() const;
    // The recording's clock (its records' times, UTC ns): first and last record, position.
    int64_t firstNs() const;
    int64_t lastNs() const;
    int64_t positionNs() const;
    bool playing() const;
    bool atEnd() const;
    double speed() const;
    bool loop() const;
    const CaptureIndex* index() const { return m_sources.index(); }
    std::string StatusText() const;

    // Controls; they return at once and the views follow the signals.
    void Play();
    void Pause();
    void TogglePlay();
    void SeekTo(int64_t timeNs);
    void SeekBy(int64_t deltaNs);
    // An event picked in a list (an alarm, a log line, a marker) at `timeNs` on the recording's
    // clock: the playback seeks there when it lies within the recording. One before the first
    // record or after the last is refused, not clamped: it happened outside what was recorded
    // (live, or in another recording), and landing on the edge would show a moment that is not
    // the event.
    enum class EventSeek { kSeeked, kNoRecording, kBeforeStart, kPastEnd };
    EventSeek SeekToEvent(int64_t timeNs);
    void StepForward();
    void StepBack();
    void SetSpeed(double speed);
    void SetLoop(bool loop);
    // To the next (previous) marker of `kinds` (PlaybackMarkers bits); false when none.
    bool NextMarker(uint32_t kinds);
    bool PreviousMarker(uint32_t kinds);

    // Markers: the index's and the marks file's. AddBookmark puts one at `timeNs`, in the
    // list and in the marks file; it returns 0, or the errno of a file that could not be
    // written (the bookmark then stays for this session only).
    const PlaybackMarkers& markers() const { return m_markers; }
    std::string marksPath() const;
    int AddBookmark(int64_t timeNs, const std::string& text);

    // The range to export: [in, out]; either end unset (-1) means the recording's own.
    void SetIn(int64_t timeNs);
    void SetOut(int64_t timeNs);
    void SetRange(int64_t fromNs, int64_t toNs);
    void ClearRange();
    bool hasRange() const { return m_inNs >= 0 || m_outNs >= 0; }
    ExportRange range() const;
    // Writes the range to `outPath`; 0 or an errno with `message`. The recording itself,
    // however its path is spelled, is never written over.
    int Export(ExportFormat format, const std::string& outPath, std::string& message) const;

    // Any thread: the player's own, for tests and benchmarks; null when none is open.
    const CapturePlayer* player() const { return m_sources.player(); }

  signals:
    void stateChanged();  // playing or paused, speed, loop, the end reached, opened, closed
    void moved();         // the position moved: ticks while playing, and every landed jump
    void jumped();        // a jump landed: the link and the history were replaced
    void marksChanged();
    void rangeChanged();
    void failed(const QString& why);  // playing stopped by itself: the file could not be read

  private:
    void Opened();
    void Closed();
    void Jumped();
    CapturePlayer* control() const { return m_sources.player(); }
    void OnTick();
    void FollowPlaying();

    const SourceSwitch& m_sources;
    QTimer m_tick;

    PlaybackMarkers m_markers;
    bool m_wasPlaying = false;
    bool m_wasAtEnd = false;
    std::string m_failureShown;
    int64_t m_inNs = -1;
    int64_t m_outNs = -1;
};
