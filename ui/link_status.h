// What the dashboard tells about its link, as plain logic the tests check without a window:
// whether the picture is stale, the rates of the link's counters over the last minute, and
// the status line's text. No Qt; the window's thread uses it.
#pragma once

#include <cstdint>
#include <string>

#include "link/dash_link.h"

enum class PortState {
    kClosed,  // no port open, none wanted
    kOpen,    // a port is open with its reader running
    kLost,    // the device went away; reopening it
    kFailed,  // the last open failed
};

// No packet accepted for this long while a port is open: the picture is stale.
inline constexpr int64_t kStaleAfterNs = 1'000'000'000;

// True when the dashboard's values are not live: no port is open, or no packet has been
// accepted within `staleAfterNs` before `nowNs`. `lastAcceptNs` < 0: none accepted yet.
bool IsStale(PortState state, int64_t lastAcceptNs, int64_t nowNs,
             int64_t staleAfterNs = kStaleAfterNs);

// Rates of the link's counters from samples taken now and then (a few a second), over the
// last minute. A counter that went down (Reset counters) starts the samples afresh.
class LinkMeter {
  public:
    struct Sample {
        int64_t timeNs;
        int32_t rxOk, badCk, runt, wrongSeq;
    };
    // The counters of `link` at `nowNs`.
    static Sample Take(const DashLink& link, int64_t nowNs);

    void Add(const Sample& sample);
    // Accepted frames per second over the last 5 s (or as much as the samples cover).
    double FramesPerSecond() const;
    // Per second over the last minute, for a counter of the sample (&Sample::badCk, ...).
    double RatePerSecond(int32_t Sample::*counter) const;
    // Damaged frames (bad CRC, runts, sequence gaps) counted over the last minute.
    int DamagedLastMinute() const;

  private:
    static constexpr int kSlots = 4 * 60 + 1;  // a minute at 4 samples a second
    const Sample* Newest() const;
    // The oldest sample no more than `spanNs` older than the newest.
    const Sample* Since(int64_t spanNs) const;

    Sample m_samples[kSlots] = {};
    int m_count = 0;  // samples held, up to kSlots
    int m_next = 0;   // slot of the next sample
};

struct StatusLine {
    int comPort = 0;     // n of COMn shown; 0: none
    std::string device;  // where COMn leads
    PortState state = PortState::kClosed;
    int error = 0;           // with kFailed: the error number
    int64_t quietForNs = 0;  // with kOpen: time since the last packet (or the open)
    bool stale = false;      // with kOpen: no packet within the stale time
    double framesPerSecond = 0;
    int damagedLastMinute = 0;
};

// "COM1 → /dev/ttyUSB0 · receiving · 73.8 frames/s · 0 damaged/min" (damaged: in the
// last minute); the state
// is one of "receiving", "open, no data for N s", "device lost, reconnecting", "closed" and
// "failed: <reason>". UTF-8.
std::string StatusLineText(const StatusLine& status);
