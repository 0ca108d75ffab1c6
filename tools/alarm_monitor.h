// Alarms without a window, on the session's core (session/stream_core.h): reads go through
// the dashboard's receive path and link, and every accepted packet to the rules' watch
// (session/alarm_watch.h), as in the dashboard. A capture is fed record by record with the
// records' times as the clock: between two reads the clock runs through every deadline the
// rules name, so a three-second silence fires "no packet for 2 s" two seconds after its last
// packet, as it would have live. A live port runs on the core's own loop and source switch
// (WatchPort), on the monotonic clock.
// Single-threaded: the owner's thread, beside the port's reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alarms/alarm_engine.h"
#include "session/alarm_watch.h"
#include "session/stream_core.h"

class AlarmMonitor {
  public:
    AlarmMonitor(std::vector<AlarmRule> rules, AlarmEngine::Listener listener);
    AlarmMonitor(const AlarmMonitor&) = delete;
    AlarmMonitor& operator=(const AlarmMonitor&) = delete;

    // The source opened at `timeNs`.
    void Open(int64_t timeNs);
    bool opened() const { return m_opened; }
    int64_t openedNs() const { return m_openedNs; }
    // One read of a capture at its time: the clock through every deadline up to it, the bytes
    // through the link, each packet they complete to the rules, then the clock at that time.
    void Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs);

    // Watches `port` (COMn, or a device path) until `done()` holds or the port goes away: the
    // events are those of the dashboard on that port. False with `failure` when it cannot be
    // opened; `lost` says why a port that went away stopped.
    bool WatchPort(const std::string& port, const std::function<bool()>& done, PortFailure& failure,
                   SourceEnd& lost, bool& wentAway);
    // Wakes WatchPort to look at its condition (any thread, a signal's handler too).
    int wakeFd() { return m_core.loop().wakeFd(); }

    const AlarmEngine& engine() const { return m_alarms.engine(); }
    const DashLink& link() { return m_core.link(); }
    // Where the port led, links followed.
    const std::string& device() { return m_core.sources().device(); }

  private:
    LinkCounters Counters();

    StreamCore m_core;
    AlarmWatch m_alarms;
    bool m_opened = false;
    int64_t m_openedNs = 0;
};
