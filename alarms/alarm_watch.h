// The alarm rules at work on a stream, without a window: an AlarmEngine over the rules, the
// link's figures it watches, and a cursor over the packet history, on the stream's clock (the
// monotonic one live, the recording's while one plays). The dashboard's SessionAlarms keeps
// its log and signals on top of it; orvane-tool alarms and the match report run it alone.
//
// The session's source switch tells it what the stream does: a source opened ("no packet" counts
// from there) or closed, the stream changed clocks (Reset: the alarms of the old one end), or a
// recording jumped. After a jump the rules are evaluated afresh from the stream as it stands
// at the new place: the packets of the history up to it are run through a quiet engine on the
// recording's clock, so nothing fires for the jump itself, an alarm that holds there (a seek
// into a silence) is active with the time it fired at in the recording, and one that no
// longer holds ends. A pause lands where it played: nothing is evaluated afresh.
//
// Plain C++; the owner's thread only. The listener is called synchronously from the calls
// that raise an event, after the engine has finished it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/link_figures.h"
#include "link/dash_link.h"
#include "link/packet_history.h"

// The counters of `link` the figures are made from.
LinkCounters CountersOf(const DashLink& link);

class AlarmWatch {
  public:
    using Clock = std::function<int64_t()>;
    using Counters = std::function<LinkCounters()>;
    // An alarm that ends without clearing (the rules were replaced, the stream jumped away
    // from it or changed clocks), at `nowNs`.
    using Ended = std::function<void(const ActiveAlarm& alarm, int64_t nowNs)>;

    // `clock`: the stream's clock now; `counters`: the link's counters now.
    AlarmWatch(const PacketHistory& history, Clock clock, Counters counters);
    ~AlarmWatch();
    AlarmWatch(const AlarmWatch&) = delete;
    AlarmWatch& operator=(const AlarmWatch&) = delete;

    void SetListener(AlarmEngine::Listener listener) { m_listener = std::move(listener); }

    // Puts `rules` in force; every alarm active under the old ones ends (`ended`), and
    // "no packet" counts on from the last packet.
    void SetRules(std::vector<AlarmRule> rules, const Ended& ended = {});
    const std::vector<AlarmRule>& rules() const { return m_engine->rules(); }
    const AlarmEngine& engine() const { return *m_engine; }
    bool Acknowledge(int ruleIndex);

    // The source switch's events.
    void SourceOpened(int64_t nowNs);
    void SourceClosed();
    bool sourceOpen() const { return m_sourceOpen; }
    // The stream is on another clock from `startNs` on (a recording took the place of the
    // live stream, or gave it back; the history was restarted): the active alarms end at
    // `endedNs` of the old one, counting starts afresh, and the history's packets from its
    // restart on are this stream's.
    void Reset(int64_t endedNs, int64_t startNs, const Ended& ended = {});
    // A recording jumped to `positionNs` (its history restarted with the packets before it);
    // `resume`: it landed where it had played to (a pause), so nothing is evaluated afresh.
    void Jumped(int64_t positionNs, bool resume, const Ended& ended = {});

    // The packets the history gained since the last call, in order, to the engine.
    void TakePackets();
    // The clock: new packets first, then the engine's deadlines and the link's figures.
    void OnClock(int64_t nowNs);
    // The clock through every deadline up to `nowNs`: for a caller that feeds a capture as
    // fast as it reads it, before each read. Looks at figures that cannot change any more (a
    // long silence) are left out.
    void RunDeadlinesUntil(int64_t nowNs);
    // The link's figures at rest (AlarmEngine::FiguresAtRest); LinkReceived resumes the looks.
    bool figuresAtRest() const { return m_engine->FiguresAtRest(); }
    void LinkReceived() { m_engine->LinkReceived(); }
    // When OnClock is next wanted, on the stream's clock; -1 when nothing waits. While no
    // source is open, only delays running out count, not the looks at the link's figures.
    int64_t NextDeadline() const;

  private:
    void MakeEngine(std::vector<AlarmRule> rules);
    // How far before a jump's place the history is run through: the longest any rule waits.
    int64_t ReplayLeadNs() const;
    void Replay(int64_t positionNs);

    const PacketHistory& m_history;
    Clock m_clock;
    Counters m_counters;
    AlarmEngine::Listener m_listener;
    bool m_quiet = false;  // events of a replay are kept, not told
    std::vector<AlarmEvent> m_replayed;
    std::unique_ptr<AlarmEngine> m_engine;
    LinkFiguresMeter m_meter;

    uint64_t m_taken = 0;        // packets of the history given to the engine
    uint64_t m_restartSeen = 0;  // the history's restart the cursor belongs to
    bool m_sourceOpen = false;
    int64_t m_openedNs = 0;           // when the source opened
    int64_t m_lastPacketNs = 0;       // or the opening, before any packet
    bool m_restedAtLastLook = false;  // nothing was sampled since, while at rest
    LinkCounters m_lastCounters;      // at the last look, and when they last changed
    int64_t m_countersChangedNs = 0;
};
