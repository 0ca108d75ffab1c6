#include "alarms/alarm_watch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/saturating.h"

namespace {

// A minute after the counters last changed, the figures made from them change no more
// (frames/s looks back 5 s, damaged frames a minute); only the seconds since the last
// packet go on growing, and the look at the end of the silence sees those.
constexpr int64_t kFiguresSettleNs = 61'000'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;

bool SameCounters(const LinkCounters& a, const LinkCounters& b) {
    return a.rxOk == b.rxOk && a.badCk == b.badCk && a.runt == b.runt && a.wrongSeq == b.wrongSeq;
}

bool SameAlarm(const ActiveAlarm& a, const ActiveAlarm& b) {
    return a.ruleIndex == b.ruleIndex && a.sinceNs == b.sinceNs;
}

}  // namespace

LinkCounters CountersOf(const DashLink& link) {
    return {link.Stat(kStatRxOk), link.Stat(kStatBadCk), link.StreamRunts(),
            link.Stat(kStatWrongPkt)};
}

AlarmWatch::AlarmWatch(const PacketHistory& history, Clock clock, Counters counters)
    : m_history(history),
      m_clock(std::move(clock)),
      m_counters(std::move(counters)),
      m_taken(history.Count()),
      m_restartSeen(history.restartIndex()) {
    MakeEngine({});
}

AlarmWatch::~AlarmWatch() = default;

void AlarmWatch::MakeEngine(std::vector<AlarmRule> rules) {
    m_engine = std::make_unique<AlarmEngine>(std::move(rules), [this](const AlarmEvent& event) {
        if (m_quiet) {
            m_replayed.push_back(event);
        } else if (m_listener) {
            m_listener(event);
        }
    });
}

void AlarmWatch::SetRules(std::vector<AlarmRule> rules, const Ended& ended) {
    TakePackets();
    const int64_t now = m_clock();
    // The old engine's alarms cannot carry over to rules that may mean something else now:
    // they end here, and what still holds fires again under the new rules.
    if (ended) {
        for (const ActiveAlarm& a : m_engine->active()) ended(a, now);
    }
    MakeEngine(std::move(rules));
    if (m_sourceOpen) m_engine->SourceOpened(m_lastPacketNs);
}

bool AlarmWatch::Acknowledge(int ruleIndex) {
    TakePackets();
    return m_engine->Acknowledge(ruleIndex, m_clock());
}

void AlarmWatch::SourceOpened(int64_t nowNs) {
    TakePackets();
    m_sourceOpen = true;
    m_openedNs = nowNs;
    m_lastPacketNs = nowNs;
    m_countersChangedNs = nowNs;
    // What an earlier port counted is not this one's damage.
    m_meter.Reset();
    m_meter.Add(nowNs, m_counters());
    m_engine->SourceOpened(nowNs);
}

void AlarmWatch::SourceClosed() {
    // The packets the source left in the history happened while it was open; taken after the
    // close, the engine would start counting "no packet" again from them.
    TakePackets();
    m_sourceOpen = false;
    m_engine->SourceClosed();
}

void AlarmWatch::Reset(int64_t endedNs, int64_t startNs, const Ended& ended) {
    m_restartSeen = m_history.restartIndex();
    m_taken = std::max(m_restartSeen, m_history.Oldest());
    m_lastPacketNs = startNs;
    const bool open = m_sourceOpen;
    if (ended) {
        for (const ActiveAlarm& a : m_engine->active()) ended(a, endedNs);
    }
    MakeEngine(std::vector<AlarmRule>(rules()));
    m_meter.Reset();
    if (open) SourceOpened(startNs);
}

int64_t AlarmWatch::ReplayLeadNs() const {
    int64_t lead = 0;
    std::string reason;
    for (const AlarmRule& r : rules()) {
        if (!r.enabled || !ValidateAlarmRule(r, reason)) continue;
        int64_t wait = r.delayMs * 1'000'000;
        if (r.condition == AlarmCondition::kNoPacket)
            wait += static_cast<int64_t>(std::llround(r.threshold * 1e9));
        lead = std::max(lead, wait);
    }
    return lead + kSecondNs;
}

void AlarmWatch::Replay(int64_t positionNs) {
    // The packets from `lead` before the place, and the one before them, so the values and
    // the last packet's time there are known.
    const uint64_t oldest = std::max(m_history.restartIndex(), m_history.Oldest());
    const int64_t from = SaturatingSub(positionNs, ReplayLeadNs());
    uint64_t first = m_history.Count();
    PacketHistory::Entry entry;
    while (first > oldest) {
        if (!m_history.Read(first - 1, entry)) break;
        --first;
        if (entry.timeNs < from) break;
    }
    // What went before the first packet run through is not known here: the silence counts
    // from it, or from the opening when there is none.
    const bool fed =
        first < m_history.Count() && m_history.Read(first, entry) && entry.timeNs <= positionNs;
    m_lastPacketNs = fed ? std::max(entry.timeNs, m_openedNs) : m_openedNs;
    m_engine->SourceOpened(m_lastPacketNs);
    for (uint64_t i = first; i < m_history.Count(); ++i) {
        if (!m_history.Read(i, entry) || entry.timeNs > positionNs) continue;
        m_engine->OnPacket(entry.packet, entry.timeNs);
        m_lastPacketNs = entry.timeNs;
    }
    // The rates are the stream's from here on: a rule on them waits for a second of it.
    LinkFigures figures;
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    figures.framesPerSecond = figures.damagedPerMinute = figures.gapsPerMinute = unknown;
    figures.secondsSinceLastPacket =
        positionNs > m_lastPacketNs ? double(SaturatingSub(positionNs, m_lastPacketNs)) / 1e9 : 0;
    m_engine->OnClock(positionNs, figures);
}

void AlarmWatch::Jumped(int64_t positionNs, bool resume, const Ended& ended) {
    m_restartSeen = m_history.restartIndex();
    if (resume) {
        // The same stretch again, up to where it played: only what is newer is new.
        const uint64_t oldest = std::max(m_restartSeen, m_history.Oldest());
        uint64_t next = m_history.Count();
        PacketHistory::Entry entry;
        while (next > oldest && m_history.Read(next - 1, entry) && entry.timeNs > m_lastPacketNs)
            --next;
        m_taken = next;
        TakePackets();
        return;
    }
    const std::vector<ActiveAlarm> before = m_engine->active();
    m_quiet = true;
    m_replayed.clear();
    MakeEngine(std::vector<AlarmRule>(rules()));
    if (m_sourceOpen) Replay(positionNs);
    for (const ActiveAlarm& a : before) {
        const auto kept = std::find_if(m_engine->active().begin(), m_engine->active().end(),
                                       [&](const ActiveAlarm& b) { return SameAlarm(a, b); });
        if (kept != m_engine->active().end() && a.acknowledged &&
            rules()[static_cast<std::size_t>(a.ruleIndex)].condition != AlarmCondition::kChanges)
            m_engine->Acknowledge(a.ruleIndex, positionNs);
    }
    m_quiet = false;
    m_taken = m_history.Count();
    m_meter.Reset();
    m_meter.Add(positionNs, m_counters());
    m_restedAtLastLook = false;
    // What the jump changed: alarms that no longer hold end, those that hold now fire with
    // the time they fired at in the recording.
    if (ended) {
        for (const ActiveAlarm& a : before) {
            if (std::none_of(m_engine->active().begin(), m_engine->active().end(),
                             [&](const ActiveAlarm& b) { return SameAlarm(a, b); }))
                ended(a, positionNs);
        }
    }
    std::vector<AlarmEvent> fired;
    for (const ActiveAlarm& now : m_engine->active()) {
        if (std::any_of(before.begin(), before.end(),
                        [&](const ActiveAlarm& b) { return SameAlarm(now, b); }))
            continue;
        for (auto e = m_replayed.rbegin(); e != m_replayed.rend(); ++e) {
            if (e->ruleIndex == now.ruleIndex && e->kind == AlarmEvent::Kind::kFired) {
                fired.push_back(*e);
                break;
            }
        }
    }
    m_replayed.clear();
    // Oldest first, as they fired.
    std::sort(fired.begin(), fired.end(),
              [](const AlarmEvent& a, const AlarmEvent& b) { return a.timeNs < b.timeNs; });
    if (m_listener) {
        for (const AlarmEvent& e : fired) m_listener(e);
    }
}

void AlarmWatch::TakePackets() {
    // The history was restarted on another stretch of stream: its packets wait for the
    // session to say what they are (Reset, Jumped).
    if (m_history.restartIndex() != m_restartSeen) return;
    const uint64_t count = m_history.Count();
    // An owner that was held up longer than the history reaches loses the oldest packets.
    if (count - m_taken > PacketHistory::kCapacity) m_taken = m_history.Oldest();
    PacketHistory::Entry entry;
    for (; m_taken < count; ++m_taken) {
        if (m_history.restartIndex() != m_restartSeen) break;
        if (!m_history.Read(m_taken, entry)) continue;
        m_engine->OnPacket(entry.packet, entry.timeNs);
        m_lastPacketNs = entry.timeNs;
    }
}

void AlarmWatch::OnClock(int64_t nowNs) {
    TakePackets();
    if (m_restedAtLastLook) m_meter.Resume(nowNs);
    const LinkCounters counters = m_counters();
    if (!SameCounters(counters, m_lastCounters)) {
        m_lastCounters = counters;
        m_countersChangedNs = nowNs;
    }
    m_meter.Add(nowNs, counters);
    m_engine->OnClock(nowNs, m_meter.Figures(nowNs, m_lastPacketNs));
    m_restedAtLastLook = m_engine->FiguresAtRest();
}

void AlarmWatch::RunDeadlinesUntil(int64_t nowNs) {
    for (;;) {
        int64_t due = NextDeadline();
        if (due < 0 || due > nowNs) return;
        // In a long silence only the delays and timeouts matter until the end of it: the
        // looks at settled figures in between would change nothing and could be millions.
        if (SaturatingSub(due, m_countersChangedNs) > kFiguresSettleNs) {
            due = m_engine->NextTimerDeadline();
            if (due == AlarmEngine::kNoDeadline || due > nowNs) return;
        }
        OnClock(due);
    }
}

int64_t AlarmWatch::NextDeadline() const {
    const int64_t due = m_sourceOpen ? m_engine->NextDeadline() : m_engine->NextTimerDeadline();
    return due == AlarmEngine::kNoDeadline ? -1 : due;
}
