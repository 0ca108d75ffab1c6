// Alarms without a window: reads of the serial stream go through the dashboard link (with a
// sink that ignores display operations) and every accepted packet to the alarm engine, with
// the reads' times as the clock. Between two reads the clock runs through every deadline the
// engine names, so a three-second silence in a recording fires "no packet for 2 s" two
// seconds after its last packet, as it would have live.
//
// A TimedReads hands the reads over: a capture file now; a live port can be one later, by
// returning kIdle when nothing arrived before the time it is asked to wait until.
// Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/link_figures.h"
#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "link/packet_history.h"

struct TimedRead {
    const uint8_t* bytes = nullptr;  // valid until the next call of the source
    uint32_t count = 0;
    int64_t timeNs = 0;  // when the read returned (for kIdle: the time it gave up waiting)
};

class TimedReads {
  public:
    enum Next { kRead, kIdle, kEnd, kError };
    virtual ~TimedReads() = default;
    // The next read. A live source waits no later than `untilNs` (AlarmEngine::kNoDeadline:
    // as long as it takes) and returns kIdle with the time then; a recording ignores it.
    virtual Next Read(TimedRead& read, int64_t untilNs) = 0;
};

class AlarmMonitor {
  public:
    AlarmMonitor(std::vector<AlarmRule> rules, AlarmEngine::Listener listener);
    AlarmMonitor(const AlarmMonitor&) = delete;
    AlarmMonitor& operator=(const AlarmMonitor&) = delete;

    // The source opened at `timeNs`.
    void Open(int64_t timeNs);
    bool opened() const { return m_opened; }
    int64_t openedNs() const { return m_openedNs; }
    // One read at its time: the clock through every deadline up to it, the bytes through
    // the link, each packet they complete to the engine, then the clock at that time.
    void Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs);
    // The clock through every deadline up to `nowNs`, then at `nowNs`.
    void Idle(int64_t nowNs);

    int64_t NextDeadline() const { return m_engine.NextDeadline(); }
    const AlarmEngine& engine() const { return m_engine; }
    const DashLink& link() const { return m_link; }

  private:
    LinkCounters Counters() const;
    void RunClockUntil(int64_t nowNs);
    void Clock(int64_t nowNs);

    NullSink m_sink;
    DashLink m_link;
    PacketHistory m_history;
    uint64_t m_taken = 0;  // packets of the history given to the engine
    LinkFiguresMeter m_meter;
    AlarmEngine m_engine;
    bool m_opened = false;
    int64_t m_openedNs = 0;
    int64_t m_lastPacketNs = 0;  // or the opening, before any packet
    int64_t m_lastReadNs = 0;    // or the opening, before any read
};

// Runs `source` through `monitor` until the source ends. A monitor not yet open opens at
// the first read's time. Returns kEnd or kError.
TimedReads::Next RunAlarmLoop(TimedReads& source, AlarmMonitor& monitor);
