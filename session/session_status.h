// The status line's figures and the meter behind them, following the source switch: the rates
// start afresh with each source, each device back and each jump of a recording, and are taken
// on the stream's clock (a sample at each once-a-second refresh of a live stream, a second of
// a recording apart while one plays); the line itself is the switch's words for the stream
// with these figures. Plain C++; the owner's thread.
#pragma once

#include <cstdint>
#include <string>

#include "link/dash_link.h"
#include "link/packet_history.h"
#include "session/link_status.h"
#include "session/source_switch.h"

class SessionStatus {
  public:
    SessionStatus(SourceSwitch& sources, const DashLink& link, const PacketHistory& history);

    // The line now. `stale`: the values look stale; `recording`: the file a recording being
    // made writes (empty: none), for `recordingForNs`; `busy`: something runs that the line
    // reports on (a recording being made, sharing) even without a source.
    std::string Refresh(bool stale, const std::string& recording, int64_t recordingForNs,
                        bool busy);
    // When the line wants its next refresh (monotonic); < 0 when nothing changes by itself.
    int64_t dueNs() const { return m_dueNs; }
    // The counters were reset: the rates start afresh.
    void Restart(int64_t nowNs);

    const LinkMeter& meter() const { return m_meter; }
    double framesPerSecond() const { return m_framesPerSecond; }

  private:
    SourceSwitch& m_sources;
    const DashLink& m_link;
    const PacketHistory& m_history;
    LinkMeter m_meter;
    int64_t m_meterDueNs = -1;  // the meter's next sample, on the stream's clock
    int64_t m_dueNs = -1;
    double m_framesPerSecond = 0;
};
