// The session's core as orvane-tool runs it, without a window: the link and its packet
// history, the display state it shows into, the receive path every source delivers into and
// the source switch, on a poll(2) loop (session/poll_loop.h). The dashboard's LinkSession
// composes the same parts on Qt's event loop; what a tool adds (the alarms, a recorder or a
// publisher on the receive path) it hangs on the handlers.
//
// The owner's thread runs everything but the sources' threads, which reach the receive path
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "link/dash_link.h"
#include "link/packet_history.h"
#include "session/display_state.h"
#include "session/poll_loop.h"
#include "session/receive_path.h"
#include "session/source_switch.h"

class StreamCore {
  public:
    StreamCore();
    ~StreamCore();  // stops the source
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    DashLink& link() { return m_link; }
    const PacketHistory& history() const { return m_history; }
    ReceivePath& receive() { return *m_receive; }
    SourceSwitch& sources() { return *m_sources; }
    PollLoop& loop() { return m_loop; }

    // What the owner adds: `onWake` after each wake (the switch has taken the source's end
    // first), and a part on the clock: `nextDeadline` (monotonic; < 0: none) and `onClock`.
    void SetWake(std::function<void()> onWake) { m_onWake = std::move(onWake); }
    void SetClockPart(std::function<int64_t()> nextDeadline, std::function<void(int64_t)> onClock);
    // Runs the loop until `done()` holds.
    void Run(const std::function<bool()>& done);

  private:
    void Schedule();

    PollLoop m_loop;
    PacketHistory m_history;
    DisplayState m_display;
    DashLink m_link;
    std::unique_ptr<ReceivePath> m_receive;
    std::unique_ptr<SourceSwitch> m_sources;
    std::function<void()> m_onWake;
    std::function<int64_t()> m_nextDeadline;
    std::function<void(int64_t)> m_onClock;
};
