// How the playback of a recording reads in words: the status line's "playing FILE · 00:12.3 of
// 02:31.0 · 1×", its clock and its speed, and the wall-clock time of a moment. Plain logic
// the tests check without a window; no Qt. UTF-8.
#pragma once

#include <cstdint>
#include <string>

// "mm:ss.t" of a time since the recording's start, cut (never rounded up) to tenths; minutes
// go on past 99. Negative times read as 00:00.0.
std::string PlaybackClockText(int64_t sinceStartNs);
// "0.1×", "0.5×", "1×", "4×", "16×"; "max" for as fast as possible (0).
std::string PlaybackSpeedText(double speed);
// "2024-05-01 18:04:05.123 UTC".
std::string PlaybackUtcText(int64_t unixNs);

struct PlaybackLine {
    std::string file;        // the recording's base name
    int64_t positionNs = 0;  // since its first record
    int64_t durationNs = 0;  // first to last record
    double speed = 1;
    bool playing = false;
    bool atEnd = false;
};
// "playing FILE · 00:12.3 of 02:31.0 · 1×"; "paused" in place of "playing" at rest, "at the
// end" once played through. Control characters of the name show as '?'.
std::string PlaybackStatusText(const PlaybackLine& line);
