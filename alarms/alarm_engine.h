// The alarm engine: evaluates a set of rules on every accepted packet and on the clock, and
// tells a listener when an alarm fires or clears. It keeps the active alarms (newest first)
// and their acknowledgement, and tells the caller when it next needs the clock, so a window
// can sleep until then instead of ticking.
//
// Time is the caller's: packets come with the time they were accepted, the clock with `now`
// and the link's figures as the caller computed them at that moment (alarms/link_figures.h);
// a time older than one seen before counts as that one. Rules on packet values do nothing
// before the first packet; "no packet for N s" counts from SourceOpened or the last packet.
// An alarm whose delay ran out between two evaluations fires at the moment it ran out when
// the held value is known (packet values, no packet), and at the evaluation that sees it for
// the link's figures, which are known only then.
//
// Plain C++; after construction it allocates nothing (acknowledging all at once aside). One
// thread at a time; the listener is called synchronously from OnPacket, OnClock and
// Acknowledge, after the active set is updated, and must not call back into the engine
// except to read it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "alarms/alarm_rule.h"
#include "alarms/link_figures.h"

struct AlarmEvent {
    enum class Kind : uint8_t { kFired, kCleared };
    Kind kind;
    int64_t timeNs;
    int ruleIndex;  // into AlarmEngine::rules()
    const AlarmRule* rule;
    // Fired: the value that raised it; cleared: the value that cleared it. For no packet, the
    // seconds without a packet (at the firing; the whole silence at the clearing).
    double value;
    AlarmSeverity severity;
    int64_t durationNs;  // cleared: how long it was active; fired: 0
};

struct ActiveAlarm {
    int ruleIndex;
    int64_t sinceNs;
    double value;  // the value that raised it
    bool acknowledged;
};

class AlarmEngine {
  public:
    using Listener = std::function<void(const AlarmEvent&)>;
    static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();
    // How often the clock is wanted while rules watch the link's figures, which change with
    // time alone (frames/s falls while nothing arrives).
    static constexpr int64_t kFiguresPeriodNs = 250'000'000;

    // Rules that are disabled or fail ValidateAlarmRule are kept (for their indices) but
    // never evaluated.
    explicit AlarmEngine(std::vector<AlarmRule> rules, Listener listener = {});

    void SetListener(Listener listener) { m_listener = std::move(listener); }

    // The packet source (a port, a capture) opened at `nowNs`: "no packet" counts from here.
    void SourceOpened(int64_t nowNs);
    // It closed: "no packet" stops counting until it opens again; active alarms stay.
    void SourceClosed();

    // One accepted packet (kPacketSize bytes) at `timeNs`.
    void OnPacket(const uint8_t* packet, int64_t timeNs);
    // The clock: delays running out, "no packet" timeouts, and rules on the link's figures.
    void OnClock(int64_t nowNs, const LinkFigures& figures);
    // When OnClock is next needed: the earliest delay or timeout to run out, or the next look
    // at the link's figures; kNoDeadline when nothing waits. After OnClock(now) it lies after
    // now.
    int64_t NextDeadline() const { return Deadline(true); }
    // The same without the periodic look at the link's figures: only what runs out once (a
    // delay, a timeout). A caller that knows the figures stay as they are for a while (a
    // recording with a long silence) may skip the looks in between.
    int64_t NextTimerDeadline() const { return Deadline(false); }
    // The link's figures at rest: at the last look every rate was zero, no figure rule waits
    // out a delay and none watches the seconds since the last packet, so the figures can only
    // change with something the link receives. NextDeadline then leaves out the periodic look;
    // the caller looks again (OnClock) once the link receives anything.
    bool FiguresAtRest() const { return m_figuresAtRest; }
    // The link received something (bytes, a line error): the figures may move, and the looks
    // resume. An accepted packet (OnPacket) and an opened source count as such too.
    void LinkReceived() { m_figuresAtRest = false; }

    // Active alarms, the one that fired last first.
    const std::vector<ActiveAlarm>& active() const { return m_active; }
    bool IsActive(int ruleIndex) const;
    // Marks the rule's alarm acknowledged; a momentary one ("changes") clears with it. False
    // when it was not active or already acknowledged.
    bool Acknowledge(int ruleIndex, int64_t nowNs);
    // Acknowledges every active alarm; returns how many were newly acknowledged.
    int AcknowledgeAll(int64_t nowNs);

    const std::vector<AlarmRule>& rules() const { return m_rules; }
    // The index of the rule with that id, or -1.
    int FindRule(std::string_view id) const;

  private:
    enum class Phase : uint8_t { kIdle, kPending, kActive };

    // A rule as the evaluation needs it, with its state.
    struct Watch {
        int ruleIndex;
        AlarmQuantity quantity;
        AlarmCondition condition;
        int signal;
        double threshold;  // volts for equal and not equal: to one decimal
        double clearAt;    // below and above: the far edge of the hysteresis band
        double epsilon;    // what counts as equal to the threshold
        int64_t delayNs;
        int64_t timeoutNs;  // no packet: seconds and delay together

        Phase phase = Phase::kIdle;
        bool haveValue = false;
        double value = 0;      // the last value; for changes, the value that held last
        double candidate = 0;  // changes: the new value waiting out the delay
        int64_t pendingSinceNs = 0;
    };

    int64_t Now(int64_t timeNs);
    int64_t Deadline(bool withFigures) const;
    // Fires what ran out by `nowNs`: delays of packet rules, and no-packet timeouts.
    void RunTimers(int64_t nowNs);
    void Evaluate(Watch& watch, double value, int64_t nowNs);
    void Fire(Watch& watch, int64_t timeNs, double value);
    void Clear(Watch& watch, int64_t timeNs, double value);
    void Emit(AlarmEvent::Kind kind, const Watch& watch, int64_t timeNs, double value,
              int64_t durationNs);

    std::vector<AlarmRule> m_rules;
    Listener m_listener;
    std::vector<Watch> m_packetWatches;
    std::vector<Watch> m_figureWatches;
    std::vector<Watch> m_quietWatches;  // no packet
    std::vector<ActiveAlarm> m_active;

    int64_t m_nowNs = std::numeric_limits<int64_t>::min();
    bool m_timeKnown = false;
    bool m_counting = false;     // "no packet" is counting
    int64_t m_quietSinceNs = 0;  // the last packet, or the opening after it
    bool m_clockSeen = false;
    bool m_figuresAtRest = false;
    int64_t m_lastClockNs = 0;
};
