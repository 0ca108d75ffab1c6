// What the dashboard tells about its link, as plain logic the tests check without a window:
// whether the picture is stale, the rates of the link's counters, and the status line's text.
// No Qt; the session's thread (the window's) uses it.
#pragma once

#include <cstdint>
#include <string>

#include "alarms/link_figures.h"
#include "link/dash_link.h"
#include "link/packet_history.h"

enum class PortState {
    kClosed,  // no port open, none wanted
    kOpen,    // a port is open with its reader running
    kLost,    // the device went away; reopening it
    kFailed,  // the last open failed
};

inline constexpr int64_t kSecondNs = 1'000'000'000;
// No packet accepted for this long while a port is open: the picture is stale.
inline constexpr int64_t kStaleAfterNs = kSecondNs;

// True when the dashboard's values are not live: no port is open, or no packet has been
// accepted within `staleAfterNs` before `nowNs`. `lastAcceptNs` < 0: none accepted yet.
bool IsStale(PortState state, int64_t lastAcceptNs, int64_t nowNs,
             int64_t staleAfterNs = kStaleAfterNs);

// The time of the newest packet `history` holds; < 0 when it holds none.
int64_t NewestPacketTimeNs(const PacketHistory& history);

// Packets accepted in the last second before `nowNs`, per second: the rate a user reads as
// "frames/s", 0 a second after the last one.
double FramesInLastSecond(const PacketHistory& history, int64_t nowNs);

// The damage counters of the current port over the last minute, from samples taken once a
// second (Sample). Start() at every open: what an earlier port counted never shows. The
// arithmetic is that of the figures alarm rules watch (alarms/link_figures.h), so the status
// line and a rule on damaged frames count alike.
class LinkMeter {
  public:
    struct Sample {
        int64_t timeNs;
        int32_t rxOk, badCk, runt, wrongSeq;
    };
    // The counters of `link` at `nowNs`.
    static Sample Take(const DashLink& link, int64_t nowNs);

    // A new port (or counters reset): the samples start afresh from `first`.
    void Start(const Sample& first);
    void Add(const Sample& sample);
    // Per second over the last minute (or as much of it as the samples cover), for one of
    // the counters (&LinkCounters::badCk, ...).
    double RatePerSecond(int32_t LinkCounters::*counter) const;
    // Per minute over the last minute: damaged frames (bad CRC and runts) and sequence gaps.
    int DamagedLastMinute() const;
    int GapsLastMinute() const;

  private:
    LinkFiguresMeter m_figures;
};

struct StatusLine {
    int comPort = 0;     // n of COMn shown; 0: none
    std::string device;  // where COMn leads
    PortState state = PortState::kClosed;
    int error = 0;           // with kFailed: the error number
    int64_t quietForNs = 0;  // with kOpen: time since the last packet (or the open)
    bool stale = false;      // with kOpen: no packet within the stale time
    double framesPerSecond = 0;
    int damagedLastMinute = 0;   // bad CRCs and runts
    int gapsLastMinute = 0;      // sequence gaps: frames lost on the way
    std::string recording;       // the file being recorded into; empty: none
    int64_t recordingForNs = 0;  // how long it has been recorded
};

// "COM1 → /dev/ttyUSB0 · receiving · 73.8 frames/s · 0 damaged/min"; with sequence gaps
// counted too the last part reads "N lost or damaged/min"; while recording it ends
// " · ● REC match-3 00:12:34" (the file's name without its folder and ".pcap"). The state is one of
// "receiving", "open, no data for N s", "device lost, reconnecting", "closed" and "failed:
// <reason>". Control characters of the device path are shown as '?', so the line stays one line.
// UTF-8.
std::string StatusLineText(const StatusLine& status);
// " · ● REC match-3 00:12:34" for a recording into `path` for `forNs`; "" when `path` is empty.
std::string RecordingSuffix(const std::string& path, int64_t forNs);
