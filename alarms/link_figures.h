// The link's own figures that alarm rules may watch, and a meter that makes them from the
// link's counters the way the dashboard's status line does (frames/s over the last 5 s,
// damaged frames and sequence gaps counted over the last minute). The caller samples the
// counters now and then (on every read, on every clock evaluation); the ring keeps samples
// a quarter of a second apart and the newest, so a minute fits in a fixed size. The
// session's status line (session/link_status.h) counts with it too.
// Plain C++; one thread at a time.
#pragma once

#include <cstdint>

// A figure not known yet is NaN, and rules on it wait: frames/s until the samples cover a
// second (since the meter started or its counters were reset), so a rule on a low rate does
// not fire the moment a port opens.
struct LinkFigures {
    double framesPerSecond = 0;
    double damagedPerMinute = 0;  // bad CRC, runts and sequence gaps in the last minute
    double gapsPerMinute = 0;     // sequence gaps in the last minute
    double secondsSinceLastPacket = 0;
};

// The counters of the link that the figures come from (DashLink::Stat).
struct LinkCounters {
    int32_t rxOk = 0;
    int32_t badCk = 0;
    int32_t runt = 0;
    int32_t wrongSeq = 0;
};

class LinkFiguresMeter {
  public:
    // Counters at `timeNs`; a counter that went down (counters reset) starts afresh.
    void Add(int64_t timeNs, const LinkCounters& counters);
    // The figures as of the newest sample; `lastPacketNs` is the time of the last accepted
    // packet (or when the source opened, before any), `nowNs` the time asked about.
    LinkFigures Figures(int64_t nowNs, int64_t lastPacketNs) const;
    // The counters held still from the newest sample until just before `nowNs` (the figures
    // were at rest, and nothing was sampled): a copy of it one spacing before `nowNs` keeps
    // the spans of the next figures right.
    void Resume(int64_t nowNs);
    // Forgets every sample (a new port): the figures start afresh from the next one.
    void Reset() {
        m_count = 0;
        m_next = 0;
    }
    // How much `counter` grew over the `spanNs` before the newest sample (or over as much of
    // it as the samples cover), and that per second; 0 without samples or time between them.
    int64_t Increase(int32_t LinkCounters::*counter, int64_t spanNs) const;
    double RatePerSecond(int32_t LinkCounters::*counter, int64_t spanNs) const;

  private:
    struct Sample {
        int64_t timeNs;
        LinkCounters counters;
    };
    static constexpr int64_t kSpacingNs = 250'000'000;
    static constexpr int kSlots = 4 * 60 + 3;  // over a minute at the spacing, and the newest

    const Sample* Newest() const;
    // The oldest sample at most `spanNs` older than the newest.
    const Sample* Since(int64_t spanNs) const;

    Sample m_samples[kSlots] = {};
    int m_count = 0;
    int m_next = 0;
};
