// Alarms over a capture, without a window: each record's bytes go through a dashboard link
// (with a sink that ignores display operations) and every accepted packet to the rules' watch
// (alarms/alarm_watch.h, as in the dashboard), with the records' times as the clock. Between
// two reads the clock runs through every deadline the rules name, so a three-second silence
// in a recording fires "no packet for 2 s" two seconds after its last packet, as it would
// have live. orvane-tool alarms and the match report feed it; a live port runs the session's
// core instead (session/stream_core.h). Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/alarm_watch.h"
#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "link/packet_history.h"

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
    // the link, each packet they complete to the rules, then the clock at that time. A
    // monitor not yet open opens at the first read's time.
    void Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs);

    const AlarmEngine& engine() const { return m_alarms.engine(); }
    const DashLink& link() const { return m_link; }

  private:
    NullSink m_sink;
    DashLink m_link;
    PacketHistory m_history;
    int64_t m_nowNs = 0;  // the time of the read being fed
    AlarmWatch m_alarms;
    bool m_opened = false;
    int64_t m_openedNs = 0;
};
