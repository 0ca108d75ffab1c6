/*
 * Carries packets from the history into the alarm engine and turns what the engine reports into
 * log entries and Qt signals. Calls that change the engine's state, such as SetRules, Acknowledge
 * and SourceClosed, first run TakePackets, so earlier packets are judged under the state they
 * arrived in. Events go to m_log at once but wait in m_queued until Flush emits them. The cursor
 * m_taken means something only while m_restartSeen matches the history's restart index.
 */
#include "session/session_alarms.h"

#include <cerrno>

#include "alarms/alarm_file.h"
#include "platform/clock.h"

// The cursor starts at the history's present count, so packets stored before construction never
// reach the engine.
SessionAlarms::SessionAlarms(const PacketHistory& history, Clock clock, Counters counters,
                             QObject* parent)
    : QObject(parent),
      m_history(history),
      m_clock(std::move(clock)),
      m_counters(std::move(counters)),
      m_taken(history.Count()),
      m_restartSeen(history.restartIndex()) {
    // An engine without rules, so that m_engine is never null: rules(), active() and the rest
    // dereference it unchecked.
    MakeEngine({});
}

SessionAlarms::~SessionAlarms() = default;

void SessionAlarms::MakeEngine(std::vector<AlarmRule> rules) {
    m_engine = std::make_unique<AlarmEngine>(
        std::move(rules), [this](const AlarmEvent& event) { OnEngineEvent(event); });
}

int SessionAlarms::LoadRules(const std::string& path, std::vector<std::string>& problems) {
    m_rulesPath = path;
    std::vector<AlarmRule> rules;
    std::vector<AlarmFileProblem> found;
    const int error = LoadAlarmRules(path, rules, found);
    // Problems are passed on before the error check, so the caller gets them even when the rules
    // stay as they were.
    for (const AlarmFileProblem& p : found)
        problems.push_back(path + ":" + std::to_string(p.line) + ": " + p.message);
    if (error != 0) return error;
    SetRules(std::move(rules));
    return 0;
}

void SessionAlarms::SetRules(std::vector<AlarmRule> rules) {
    // Packets still waiting arrived under the old rules and are judged by them.
    TakePackets();
    const int64_t now = m_clock();
    // The old engine's alarms cannot carry over to rules that may mean something else now:
    // they end here, and what still holds fires again under the new rules.
    for (const ActiveAlarm& a : m_engine->active()) {
        // Entry looks ruleIndex up in the current engine, so the ended entries must be built
        // before MakeEngine replaces it.
        AlarmLogEntry entry = Entry(AlarmLogEntry::Kind::kEnded, a.ruleIndex, now);
        entry.value = a.value;
        entry.valueText = FormatAlarmValue(m_engine->rules()[a.ruleIndex], a.value);
        entry.durationNs = now - a.sinceNs;
        m_log.Append(entry);
        m_queued.push_back(std::move(entry));
    }
    MakeEngine(std::move(rules));
    // A new engine knows of no open source. It gets the last packet's time rather than now: with a
    // packet at 10 s and new rules at 13 s, the silence counts from 10 s.
    if (m_sourceOpen) m_engine->SourceOpened(m_lastPacketNs);
    // From here rules() is the new list, while the ended entries still queued carry indices into
    // the old one. Their ruleId, name and message were copied, so slots can rely on those.
    emit rulesChanged();
    Flush();
}

int SessionAlarms::SaveRules(const std::vector<AlarmRule>& rules, std::string& reason) {
    int error = ENOENT;  // no config folder to save in
    if (!m_rulesPath.empty()) error = SaveAlarmRules(m_rulesPath, rules, reason);
    // Only EINVAL that comes with a reason rejects the rules. After any other failure, a missing
    // path included, they still take effect for this run and the error is returned.
    if (error == EINVAL && !reason.empty()) return error;
    if (error == 0) m_notice.clear();
    SetRules(rules);
    return error;
}

bool SessionAlarms::Acknowledge(int ruleIndex) {
    TakePackets();
    const int64_t now = m_clock();
    if (!m_engine->Acknowledge(ruleIndex, now)) return false;
    OnAcknowledged(ruleIndex, now);
    Flush();
    return true;
}

int SessionAlarms::AcknowledgeAll() {
    TakePackets();
    const int64_t now = m_clock();
    // The indices are collected first, so the loop does not walk the active list while Acknowledge
    // works on it.
    std::vector<int> pending;
    for (const ActiveAlarm& a : m_engine->active()) {
        if (!a.acknowledged) pending.push_back(a.ruleIndex);
    }
    int count = 0;
    for (int ruleIndex : pending) {
        if (!m_engine->Acknowledge(ruleIndex, now)) continue;
        OnAcknowledged(ruleIndex, now);
        ++count;
    }
    Flush();
    return count;
}

// OnEngineEvent makes only fired and cleared entries, so acknowledgements are logged and queued
// here, after the engine has accepted them.
void SessionAlarms::OnAcknowledged(int ruleIndex, int64_t nowNs) {
    AlarmLogEntry entry = Entry(AlarmLogEntry::Kind::kAcknowledged, ruleIndex, nowNs);
    m_log.Append(entry);
    m_queued.push_back(std::move(entry));
}

SessionAlarms::Look SessionAlarms::look() const {
    Look look;
    const std::vector<ActiveAlarm>& active = m_engine->active();
    if (active.empty()) return look;
    look.any = true;
    // Message and severity may come from different alarms: a new warning above an older critical
    // alarm gives the warning's text with kCritical.
    look.message = AlarmText(m_engine->rules()[active.front().ruleIndex]);
    for (const ActiveAlarm& a : active) {
        if (m_engine->rules()[a.ruleIndex].severity == AlarmSeverity::kCritical)
            look.worst = AlarmSeverity::kCritical;
    }
    return look;
}

std::string SessionAlarms::AlarmText(const AlarmRule& rule) {
    if (!rule.message.empty()) return rule.message;
    return rule.name.empty() ? rule.id : rule.name;
}

void SessionAlarms::SourceOpened(int64_t nowNs) {
    TakePackets();
    m_sourceOpen = true;
    m_lastPacketNs = nowNs;
    // What an earlier port counted is not this one's damage.
    m_meter.Reset();
    m_meter.Add(nowNs, m_counters());
    m_engine->SourceOpened(nowNs);
    Flush();
}

void SessionAlarms::PassOver() {
    // Index and cursor move together. With the index alone updated, TakePackets would resume from
    // a position that belongs to the earlier stretch.
    m_restartSeen = m_history.restartIndex();
    m_taken = m_history.Count();
}

void SessionAlarms::Restart(int64_t nowNs) {
    // Passing over comes first, so the TakePackets inside SetRules finds nothing to judge. The new
    // m_lastPacketNs must also be set before SetRules, which hands it to the new engine.
    PassOver();
    m_lastPacketNs = nowNs;
    const bool open = m_sourceOpen;
    // A copy, because rules() refers to a list inside the engine that SetRules is about to
    // destroy.
    SetRules(std::vector<AlarmRule>(rules()));
    if (open) SourceOpened(nowNs);
}

void SessionAlarms::SourceClosed() {
    // The packets the source left in the history happened while it was open; taken after the
    // close, the engine would start counting "no packet" again from them.
    TakePackets();
    m_sourceOpen = false;
    m_engine->SourceClosed();
}

void SessionAlarms::TakePackets() {
    // The history was restarted on another stretch of stream: its packets wait for the
    // session to say what they are (Restart, PassOver).
    if (m_history.restartIndex() != m_restartSeen) return;
    // m_taken is the index of the next packet to hand over, and count is fixed here, so packets
    // added during the loop wait for the next call.
    const uint64_t count = m_history.Count();
    // A window that was held up longer than the history reaches loses the oldest packets.
    if (count - m_taken > PacketHistory::kCapacity) m_taken = m_history.Oldest();
    PacketHistory::Entry entry;
    for (; m_taken < count; ++m_taken) {
        // Checked before each read: after a restart midway the remaining indices would name
        // packets of another stretch.
        if (m_history.restartIndex() != m_restartSeen) break;
        // An entry that cannot be read is skipped for good, since continue still advances m_taken.
        if (!m_history.Read(m_taken, entry)) continue;
        m_engine->OnPacket(entry.packet, entry.timeNs);
        m_lastPacketNs = entry.timeNs;
    }
    Flush();
}

void SessionAlarms::OnClock(int64_t nowNs) {
    TakePackets();
    // No samples were taken while the figures rested, so the meter is told of the gap before it
    // gets the next sample.
    if (m_restedAtLastLook) m_meter.Resume(nowNs);
    m_meter.Add(nowNs, m_counters());
    m_engine->OnClock(nowNs, m_meter.Figures(nowNs, m_lastPacketNs));
    // Read after the engine's look, because that look decides whether the next one follows a
    // pause.
    m_restedAtLastLook = m_engine->FiguresAtRest();
    Flush();
}

int64_t SessionAlarms::NextDeadline() const {
    const int64_t due = m_sourceOpen ? m_engine->NextDeadline() : m_engine->NextTimerDeadline();
    return due == AlarmEngine::kNoDeadline ? -1 : due;
}

int64_t SessionAlarms::UnixTimeOf(int64_t monotonicNs) const {
    // With the session's clock at 500 s and the wall clock at 10500 s the offset is 10000 s, so an
    // event at 498 s is stamped 10498 s. The default offset is worked out on each call, so setting
    // the wall clock between an event and its stamp shifts the result.
    return monotonicNs + (m_wallOffset ? m_wallOffset() : RealtimeNs() - m_clock());
}

AlarmLogEntry SessionAlarms::Entry(AlarmLogEntry::Kind kind, int ruleIndex, int64_t timeNs) const {
    const AlarmRule& rule = m_engine->rules()[ruleIndex];
    AlarmLogEntry entry;
    entry.kind = kind;
    entry.unixTimeNs = UnixTimeOf(timeNs);
    entry.monotonicNs = timeNs;
    entry.ruleIndex = ruleIndex;
    entry.ruleId = rule.id;
    entry.name = rule.name.empty() ? rule.id : rule.name;
    entry.message = AlarmText(rule);
    entry.severity = rule.severity;
    return entry;
}

// Runs inside an engine call, so it only logs and queues. Emitting here would let a slot replace
// the engine while it is still working.
void SessionAlarms::OnEngineEvent(const AlarmEvent& event) {
    const bool fired = event.kind == AlarmEvent::Kind::kFired;
    AlarmLogEntry entry = Entry(fired ? AlarmLogEntry::Kind::kFired : AlarmLogEntry::Kind::kCleared,
                                event.ruleIndex, event.timeNs);
    entry.value = event.value;
    entry.valueText = FormatAlarmValue(*event.rule, event.value);
    entry.severity = event.severity;
    entry.durationNs = event.durationNs;
    m_log.Append(entry);
    m_queued.push_back(std::move(entry));
}

void SessionAlarms::Flush() {
    if (m_queued.empty()) return;
    // A slot may call back in (acknowledge, replace the rules), which queues afresh.
    std::vector<AlarmLogEntry> events;
    // Taking the batch out first keeps the loop valid when a slot queues more, and a nested Flush
    // then emits only the newer entries.
    events.swap(m_queued);
    for (const AlarmLogEntry& entry : events) {
        switch (entry.kind) {
            case AlarmLogEntry::Kind::kFired:
                emit fired(entry);
                emit alarmMarked(entry.unixTimeNs, entry.severity, entry.message);
                break;
            case AlarmLogEntry::Kind::kCleared:
            case AlarmLogEntry::Kind::kEnded:
                emit cleared(entry);
                break;
            case AlarmLogEntry::Kind::kAcknowledged:
                emit acknowledged(entry);
                break;
        }
    }
    emit activeChanged();
}
