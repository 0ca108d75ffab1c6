#include "alarms/alarm_engine.h"

#include <algorithm>
#include <cmath>

#include "base/saturating.h"
#include "link/dash_packet.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

namespace {

constexpr double kSecondNs = 1e9;

// `signal` matters only for kSignal. The 0 at the end is for quantities that do not come from a
// packet.
double PacketValue(AlarmQuantity quantity, int signal, const uint8_t* p) {
    switch (quantity) {
        case AlarmQuantity::kSignal:
            return SignalValue(p, signal);
        case AlarmQuantity::kBatteryVolts:
            // The read-out's own value, so a rule and the operator see the same number.
            return VoltageTenths(p[kBattery]) / 10.0;
        case AlarmQuantity::kTeam:
            return TeamNumber(p);
        case AlarmQuantity::kChannel:
            return Channel(p);
        default:
            return 0;
    }
}

// A NaN figure passes through unchanged, and Evaluate then ignores it.
double FigureValue(AlarmQuantity quantity, const LinkFigures& f) {
    switch (quantity) {
        case AlarmQuantity::kFramesPerSecond:
            return f.framesPerSecond;
        case AlarmQuantity::kDamagedPerMinute:
            return f.damagedPerMinute;
        case AlarmQuantity::kGapsPerMinute:
            return f.gapsPerMinute;
        case AlarmQuantity::kSecondsSincePacket:
            return f.secondsSinceLastPacket;
        default:
            return 0;
    }
}

}  // namespace

AlarmEngine::AlarmEngine(std::vector<AlarmRule> rules, Listener listener)
    : m_rules(std::move(rules)), m_listener(std::move(listener)) {
    std::string reason;
    for (int i = 0; i < static_cast<int>(m_rules.size()); ++i) {
        const AlarmRule& r = m_rules[static_cast<std::size_t>(i)];
        // The reason is dropped here: a rule that fails simply gets no Watch, so FindRule still
        // finds it but it can never become active.
        if (!r.enabled || !ValidateAlarmRule(r, reason)) continue;
        Watch w{};
        w.ruleIndex = i;
        w.quantity = r.quantity;
        w.condition = r.condition;
        w.signal = r.signal;
        w.threshold = r.threshold;
        if (r.quantity == AlarmQuantity::kBatteryVolts &&
            (r.condition == AlarmCondition::kEqual || r.condition == AlarmCondition::kNotEqual)) {
            // Battery values arrive in whole tenths, so an unrounded 12.34 could never be equal to
            // one. It becomes 12.3 here.
            w.threshold = std::round(r.threshold * 10) / 10;
        }
        // Values and thresholds are decimal numbers held in binary: "11.2" computed two
        // ways may differ in the last bit, and the edge of a band must not depend on that.
        w.epsilon = 1e-9 * std::max(1.0, std::fabs(w.threshold));
        // The band keeps a value near the threshold from firing again and again. Below 11 with a
        // hysteresis of 0.5 fires under 11 and clears from 11.5 up; above 30 with 2 clears at 28
        // or less.
        w.clearAt = r.condition == AlarmCondition::kBelow ? w.threshold + r.hysteresis
                                                          : w.threshold - r.hysteresis;
        w.delayNs = r.delayMs * 1'000'000;
        // Only the quiet watches read this. A threshold of 2.5 s with a delay of 500 ms gives
        // 3,000,000,000 ns.
        w.timeoutNs = static_cast<int64_t>(std::llround(r.threshold * kSecondNs)) + w.delayNs;
        w.phase = Phase::kIdle;
        // Tested before the quantity, because a no-packet rule belongs with the timeouts whatever
        // quantity it carries.
        if (r.condition == AlarmCondition::kNoPacket) {
            m_quietWatches.push_back(w);
        } else if (IsPacketQuantity(r.quantity)) {
            m_packetWatches.push_back(w);
        } else {
            m_figureWatches.push_back(w);
        }
    }
    // Room for every rule at once, so firing never allocates.
    m_active.reserve(m_rules.size());
}

// Returns the latest time seen so far: after 5 s, a call with 4 s still gives 5 s. Delays and
// durations are differences of these times, so they cannot turn negative.
int64_t AlarmEngine::Now(int64_t timeNs) {
    if (!m_timeKnown || timeNs > m_nowNs) m_nowNs = timeNs;
    m_timeKnown = true;
    return m_nowNs;
}

void AlarmEngine::SourceOpened(int64_t nowNs) {
    // A no-packet alarm that is still active stays so until the next packet, and the silence
    // reported when it clears then counts from this opening.
    m_quietSinceNs = Now(nowNs);
    m_counting = true;
    m_figuresAtRest = false;
}

// Delays of packet rules still run out while the source is closed; RunTimers and Deadline skip
// only the quiet watches.
void AlarmEngine::SourceClosed() { m_counting = false; }

void AlarmEngine::OnPacket(const uint8_t* packet, int64_t timeNs) {
    const int64_t now = Now(timeNs);
    // Whatever ran out before this packet happened before it.
    RunTimers(now);
    for (Watch& w : m_quietWatches) {
        if (w.phase == Phase::kActive)
            Clear(w, now, double(SaturatingSub(now, m_quietSinceNs)) / kSecondNs);
    }
    m_quietSinceNs = now;
    m_counting = true;
    m_figuresAtRest = false;
    for (Watch& w : m_packetWatches) Evaluate(w, PacketValue(w.quantity, w.signal, packet), now);
}

void AlarmEngine::OnClock(int64_t nowNs, const LinkFigures& figures) {
    const int64_t now = Now(nowNs);
    RunTimers(now);
    for (Watch& w : m_figureWatches) Evaluate(w, FigureValue(w.quantity, figures), now);
    // Worked out after the evaluations above, so that a delay started in this very call keeps the
    // periodic looks going.
    m_figuresAtRest =
        figures.framesPerSecond == 0 && figures.damagedPerMinute == 0 &&
        figures.gapsPerMinute == 0 &&
        std::none_of(m_figureWatches.begin(), m_figureWatches.end(), [](const Watch& w) {
            return w.phase == Phase::kPending || w.quantity == AlarmQuantity::kSecondsSincePacket;
        });
    m_clockSeen = true;
    m_lastClockNs = now;
}

void AlarmEngine::RunTimers(int64_t nowNs) {
    for (Watch& w : m_packetWatches) {
        if (w.phase != Phase::kPending) continue;
        const int64_t due = SaturatingAdd(w.pendingSinceNs, w.delayNs);
        if (due > nowNs) continue;
        // The value has held since the last packet, so the alarm fired when the delay ran out.
        if (w.condition == AlarmCondition::kChanges) w.value = w.candidate;
        Fire(w, due, w.value);
    }
    if (!m_counting) return;
    for (Watch& w : m_quietWatches) {
        if (w.phase == Phase::kActive) continue;
        const int64_t due = SaturatingAdd(m_quietSinceNs, w.timeoutNs);
        if (due <= nowNs) Fire(w, due, double(SaturatingSub(due, m_quietSinceNs)) / kSecondNs);
    }
}

void AlarmEngine::Evaluate(Watch& w, double v, int64_t nowNs) {
    if (std::isnan(v)) return;  // not known yet: neither raises nor clears anything
    const bool first = !w.haveValue;
    const double previous = w.value;
    w.haveValue = true;

    if (w.condition == AlarmCondition::kChanges) {
        // w.value is the value that held last; a new one must hold for the delay to count.
        if (first || w.phase == Phase::kActive) {
            w.value = v;
            return;
        }
        if (w.phase == Phase::kPending) {
            if (v == w.value) {
                w.phase = Phase::kIdle;  // back where it was: no change after all
            } else if (v != w.candidate) {
                w.candidate = v;  // changed again: wait afresh
                w.pendingSinceNs = nowNs;
            } else if (SaturatingSub(nowNs, w.pendingSinceNs) >= w.delayNs) {
                w.value = v;
                Fire(w, nowNs, v);
            }
            return;
        }
        if (v != w.value) {
            if (w.delayNs == 0) {
                w.value = v;
                Fire(w, nowNs, v);
            } else {
                w.candidate = v;
                w.pendingSinceNs = nowNs;
                w.phase = Phase::kPending;
            }
        }
        return;
    }

    w.value = v;
    bool holds = false;   // the condition that raises the alarm holds now
    bool starts = false;  // ... and may start it from idle
    bool clears = false;  // an active alarm clears
    const double t = w.threshold;
    const double e = w.epsilon;
    switch (w.condition) {
        case AlarmCondition::kBelow:
            holds = starts = v < t - e;
            clears = v >= w.clearAt - e;
            break;
        case AlarmCondition::kAbove:
            holds = starts = v > t + e;
            clears = v <= w.clearAt + e;
            break;
        case AlarmCondition::kEqual:
            holds = starts = std::fabs(v - t) <= e;
            clears = !holds;
            break;
        case AlarmCondition::kNotEqual:
            holds = starts = std::fabs(v - t) > e;
            clears = !holds;
            break;
        case AlarmCondition::kTurnsOn:
            // Only a change seen between two packets is a turn: a lamp already lit at the
            // first packet did not turn on.
            holds = v != 0;
            starts = holds && !first && previous == 0;
            clears = !holds;
            break;
        case AlarmCondition::kTurnsOff:
            holds = v == 0;
            starts = holds && !first && previous != 0;
            clears = !holds;
            break;
        default:
            return;
    }
    switch (w.phase) {
        case Phase::kActive:
            if (clears) Clear(w, nowNs, v);
            break;
        case Phase::kPending:
            if (!holds) {
                w.phase = Phase::kIdle;
            } else if (SaturatingSub(nowNs, w.pendingSinceNs) >= w.delayNs) {
                Fire(w, nowNs, v);
            }
            break;
        case Phase::kIdle:
            if (!starts) break;
            if (w.delayNs == 0) {
                Fire(w, nowNs, v);
            } else {
                w.phase = Phase::kPending;
                w.pendingSinceNs = nowNs;
            }
            break;
    }
}

// Reached only from idle or pending, and a rule has one Watch, so m_active holds at most one entry
// per rule and stays within the room reserved.
void AlarmEngine::Fire(Watch& w, int64_t timeNs, double value) {
    w.phase = Phase::kActive;
    m_active.insert(m_active.begin(), ActiveAlarm{w.ruleIndex, timeNs, value, false});
    Emit(AlarmEvent::Kind::kFired, w, timeNs, value, 0);
}

void AlarmEngine::Clear(Watch& w, int64_t timeNs, double value) {
    w.phase = Phase::kIdle;
    int64_t since = timeNs;
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (it->ruleIndex == w.ruleIndex) {
            since = it->sinceNs;
            m_active.erase(it);
            break;
        }
    }
    Emit(AlarmEvent::Kind::kCleared, w, timeNs, value, SaturatingSub(timeNs, since));
}

void AlarmEngine::Emit(AlarmEvent::Kind kind, const Watch& w, int64_t timeNs, double value,
                       int64_t durationNs) {
    if (!m_listener) return;
    const AlarmRule& rule = m_rules[static_cast<std::size_t>(w.ruleIndex)];
    // The event points into m_rules, which nothing changes after construction, so the pointer
    // stays good while the engine keeps its rules.
    m_listener(AlarmEvent{kind, timeNs, w.ruleIndex, &rule, value, rule.severity, durationNs});
}

int64_t AlarmEngine::Deadline(bool withFigures) const {
    int64_t next = kNoDeadline;
    for (const auto* watches : {&m_packetWatches, &m_figureWatches}) {
        for (const Watch& w : *watches) {
            if (w.phase == Phase::kPending)
                next = std::min(next, SaturatingAdd(w.pendingSinceNs, w.delayNs));
        }
    }
    if (m_counting) {
        for (const Watch& w : m_quietWatches) {
            if (w.phase != Phase::kActive)
                next = std::min(next, SaturatingAdd(m_quietSinceNs, w.timeoutNs));
        }
    }
    if (withFigures && !m_figureWatches.empty() && m_timeKnown && !m_figuresAtRest) {
        next =
            std::min(next, m_clockSeen ? SaturatingAdd(m_lastClockNs, kFiguresPeriodNs) : m_nowNs);
    }
    return next;
}

bool AlarmEngine::IsActive(int ruleIndex) const {
    return std::any_of(m_active.begin(), m_active.end(),
                       [&](const ActiveAlarm& a) { return a.ruleIndex == ruleIndex; });
}

bool AlarmEngine::Acknowledge(int ruleIndex, int64_t nowNs) {
    const int64_t now = Now(nowNs);
    for (ActiveAlarm& a : m_active) {
        if (a.ruleIndex != ruleIndex) continue;
        if (a.acknowledged) return false;
        a.acknowledged = true;
        if (m_rules[static_cast<std::size_t>(ruleIndex)].condition == AlarmCondition::kChanges) {
            // A momentary alarm has nothing to clear it but the operator.
            for (Watch& w : m_packetWatches) {
                if (w.ruleIndex == ruleIndex) Clear(w, now, w.value);
            }
            for (Watch& w : m_figureWatches) {
                if (w.ruleIndex == ruleIndex) Clear(w, now, w.value);
            }
        }
        // Clear may have erased the entry that `a` refers to, so the loop has to end here without
        // touching it again.
        return true;
    }
    return false;
}

int AlarmEngine::AcknowledgeAll(int64_t nowNs) {
    // Acknowledging may clear (and so remove) entries: collect the rules first.
    std::vector<int> rules;
    for (const ActiveAlarm& a : m_active) {
        if (!a.acknowledged) rules.push_back(a.ruleIndex);
    }
    int count = 0;
    for (int rule : rules) count += Acknowledge(rule, nowNs) ? 1 : 0;
    return count;
}

// The comparison is exact, including case, and covers disabled rules too.
int AlarmEngine::FindRule(std::string_view id) const {
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i].id == id) return static_cast<int>(i);
    }
    return -1;
}
