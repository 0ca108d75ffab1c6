#include "session/session_alarms.h"

#include <algorithm>
#include <cerrno>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "base/error_text.h"
#include "platform/clock.h"

SessionAlarms::SessionAlarms(const PacketHistory& history, Clock clock, Counters counters,
                             QObject* parent)
    : QObject(parent), m_clock(clock), m_watch(history, std::move(clock), std::move(counters)) {
    m_watch.SetListener([this](const AlarmEvent& event) { OnEngineEvent(event); });
}

SessionAlarms::~SessionAlarms() = default;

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

void SessionAlarms::LoadStartRules(const std::string& path,
                                   const std::function<void(const std::string&)>& log) {
    // A rules file that cannot be read in part is told in the log; the rest is in force.
    std::vector<std::string> problems;
    const int error = LoadRules(path, problems);
    for (const std::string& problem : problems) log("alarm rules: " + problem);
    if (error != 0) {
        char buf[128];
        const char* text = SystemErrorText(error, buf, sizeof buf);
        log("alarm rules: cannot read " + path + ": " + (text != nullptr ? text : "error") +
            "; the default rules are in force");
        SetRules(DefaultAlarmRules());
    }
    if (error != 0 || !problems.empty()) {
        SetNotice(error != 0 ? "alarms.ini could not be read: default rules"
                             : "alarms.ini: " + std::to_string(problems.size()) +
                                   (problems.size() == 1 ? " line" : " lines") +
                                   " not read (see Link Health)");
    }
}

void SessionAlarms::OnEnded(const ActiveAlarm& a, int64_t nowNs) {
    AlarmLogEntry entry = Entry(AlarmLogEntry::Kind::kEnded, a.ruleIndex, nowNs);
    entry.value = a.value;
    entry.valueText = FormatAlarmValue(rules()[a.ruleIndex], a.value);
    // A recording jumped back before the alarm: it was active for no time of the stream.
    entry.durationNs = std::max<int64_t>(0, nowNs - a.sinceNs);
    m_log.Append(entry);
    m_queued.push_back(std::move(entry));
}

void SessionAlarms::SetRules(std::vector<AlarmRule> rules) {
    m_watch.SetRules(std::move(rules),
                     [this](const ActiveAlarm& a, int64_t nowNs) { OnEnded(a, nowNs); });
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
    if (!m_watch.Acknowledge(ruleIndex)) {
        Flush();
        return false;
    }
    OnAcknowledged(ruleIndex, m_clock());
    Flush();
    return true;
}

int SessionAlarms::AcknowledgeAll() {
    std::vector<int> pending;
    for (const ActiveAlarm& a : active()) {
        if (!a.acknowledged) pending.push_back(a.ruleIndex);
    }
    int count = 0;
    for (int ruleIndex : pending) {
        if (!m_watch.Acknowledge(ruleIndex)) continue;
        OnAcknowledged(ruleIndex, m_clock());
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
    const std::vector<ActiveAlarm>& alarms = active();
    if (alarms.empty()) return look;
    look.any = true;
    look.message = AlarmText(rules()[alarms.front().ruleIndex]);
    for (const ActiveAlarm& a : alarms) {
        if (rules()[a.ruleIndex].severity == AlarmSeverity::kCritical)
            look.worst = AlarmSeverity::kCritical;
    }
    return look;
}

std::string SessionAlarms::AlarmText(const AlarmRule& rule) {
    if (!rule.message.empty()) return rule.message;
    return rule.name.empty() ? rule.id : rule.name;
}

void SessionAlarms::Follow(SourceSwitch& sources) {
    sources.Subscribe([this, &sources](const SourceEvent& e) {
        const bool review = e.source == SourceKind::kRecording;
        switch (e.kind) {
            case SourceEvent::Kind::kOpened:
                // From its first record the recording's own clock: what the live stream had in
                // force ends, and the alarms from here on are the recording's.
                if (review) {
                    const std::string& path = sources.recordingPath();
                    Reset(sources.MonotonicNow(), e.clockNs, path.substr(path.rfind('/') + 1));
                }
                SourceOpened(e.clockNs);
                break;
            case SourceEvent::Kind::kClosed:
                SourceClosed();
                if (review) Reset(e.clockNs, sources.MonotonicNow(), "");
                break;
            case SourceEvent::Kind::kJumped:
                Jumped(e.clockNs, e.jump == SourceJump::Kind::kPause);
                break;
            default:
                break;
        }
    });
}

void SessionAlarms::SourceOpened(int64_t nowNs) {
    m_watch.SourceOpened(nowNs);
    Flush();
}

void SessionAlarms::SourceClosed() {
    m_watch.SourceClosed();
    Flush();
}

void SessionAlarms::Reset(int64_t endedNs, int64_t startNs, const std::string& recording) {
    // The old stream's alarms end on its own clock, marked as they were; counting starts on
    // the new one's.
    std::vector<ActiveAlarm> ended;
    m_watch.Reset(endedNs, startNs, [&](const ActiveAlarm& a, int64_t) { ended.push_back(a); });
    // Entries name their rule by index: the rules are the same across the reset.
    for (const ActiveAlarm& a : ended) OnEnded(a, endedNs);
    m_recording = recording;
    Flush();
}

void SessionAlarms::Jumped(int64_t positionNs, bool resume) {
    m_watch.Jumped(positionNs, resume,
                   [this](const ActiveAlarm& a, int64_t nowNs) { OnEnded(a, nowNs); });
    Flush();
}

void SessionAlarms::TakePackets() {
    m_watch.TakePackets();
    Flush();
}

void SessionAlarms::OnClock(int64_t nowNs) {
    m_watch.OnClock(nowNs);
    Flush();
}

int64_t SessionAlarms::UnixTimeOf(int64_t monotonicNs) const {
    // Live, the clock is the monotonic one whatever the session's clock was a moment ago.
    return m_recording.empty() ? monotonicNs + RealtimeNs() - MonotonicNs() : monotonicNs;
}

AlarmLogEntry SessionAlarms::Entry(AlarmLogEntry::Kind kind, int ruleIndex, int64_t timeNs) const {
    const AlarmRule& rule = rules()[ruleIndex];
    AlarmLogEntry entry;
    entry.kind = kind;
    entry.unixTimeNs = UnixTimeOf(timeNs);
    entry.monotonicNs = timeNs;
    entry.ruleIndex = ruleIndex;
    entry.ruleId = rule.id;
    entry.name = rule.name.empty() ? rule.id : rule.name;
    entry.message = AlarmText(rule);
    entry.severity = rule.severity;
    entry.recording = m_recording;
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
