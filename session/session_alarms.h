// SessionAlarms: the alarm rules at work on the session's stream. It holds the rules (loaded
// from alarms.ini at start, the default rules when it is missing), the AlarmWatch that runs
// them on the stream (alarms/alarm_watch.h), and the log of alarm events; it tells its views
// what fired, cleared and was acknowledged through Qt signals.
//
// Owned by LinkSession, which drives it on the window's thread: after each wake it hands over
// the packets that arrived (TakePackets reads them from the packet history, each with its
// accept time, so the reader thread never waits for the alarms), and at NextDeadline it gives
// the clock (OnClock) from the session's one deadline timer; the alarms have no timer of
// their own. A source opening starts "no packet" counting; closing one stops it. A device
// that went away is not a close: the silence it leaves is what a "no packet" rule is for.
// While a recording plays, the clock is the recording's and every entry is marked as the
// recording's (AlarmLogEntry::recording).
//
// Window's thread only. Signals are emitted after the engine has finished the call that
// raised them, so a slot may acknowledge, read or even replace the rules.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/alarm_watch.h"
#include "alarms/link_figures.h"
#include "link/packet_history.h"
#include "session/alarm_log.h"
#include "session/source_switch.h"

class SessionAlarms : public QObject {
    Q_OBJECT

  public:
    // The session's clock (the stream's: CLOCK_MONOTONIC live, the packets' accept times) and
    // the link's counters now.
    using Clock = std::function<int64_t()>;
    using Counters = std::function<LinkCounters()>;

    SessionAlarms(const PacketHistory& history, Clock clock, Counters counters,
                  QObject* parent = nullptr);
    ~SessionAlarms() override;

    // The rules. LoadRules reads `path` (ENOENT: the default rules); each line that could not
    // be read is one text in `problems` ("alarms.ini:3: unknown key 'treshold'"). A file that
    // cannot be read at all leaves the rules as they were and returns its errno. The path is
    // kept: SaveRules writes there.
    int LoadRules(const std::string& path, std::vector<std::string>& problems);
    // At start: LoadRules, or the default rules when the file cannot be read; each problem
    // goes to `log` and the notice says what the status line is to tell.
    void LoadStartRules(const std::string& path,
                        const std::function<void(const std::string&)>& log);
    // Puts `rules` in force now. Alarms active under the old rules end (logged as such);
    // "no packet" counts on from the last packet.
    void SetRules(std::vector<AlarmRule> rules);
    // Writes `rules` to the rules file and puts them in force. Returns 0, or the errno of a
    // save that failed (EINVAL with `reason` for rules the file cannot hold); the rules are
    // in force either way but for EINVAL, which changes nothing.
    int SaveRules(const std::vector<AlarmRule>& rules, std::string& reason);
    const std::vector<AlarmRule>& rules() const { return m_watch.rules(); }
    const std::string& rulesPath() const { return m_rulesPath; }
    void SetRulesPath(const std::string& path) { m_rulesPath = path; }

    // Active alarms, the one that fired last first, and their acknowledgement.
    const std::vector<ActiveAlarm>& active() const { return m_watch.engine().active(); }
    const AlarmEngine& engine() const { return m_watch.engine(); }
    bool Acknowledge(int ruleIndex);
    int AcknowledgeAll();
    // What the status line shows: the newest active alarm's message and the most severe
    // active severity; `any` false when none is active.
    struct Look {
        bool any = false;
        AlarmSeverity worst = AlarmSeverity::kWarning;
        std::string message;
    };
    Look look() const;
    // The text an alarm of `rule` is shown with: its message, else its name, else its id.
    static std::string AlarmText(const AlarmRule& rule);

    const AlarmLog& log() const { return m_log; }
    // A word about the rules file for the status line ("alarms.ini: 2 lines not read"):
    // set when loading found problems, empty once the rules were saved.
    const std::string& notice() const { return m_notice; }
    void SetNotice(std::string notice) { m_notice = std::move(notice); }

    // Follows `sources` from now on: a source opened or closed, the stream changed clocks (a
    // recording in place of the live stream, and back), a recording jumped.
    void Follow(SourceSwitch& sources);
    // The session's hooks, as AlarmWatch's (the alarms that end without clearing are logged
    // as ended).
    void SourceOpened(int64_t nowNs);
    void SourceClosed();
    // The stream changed clocks: a recording began or ended playing in place of the live
    // stream. The old stream's alarms end at `endedNs` of its clock; the new one counts from
    // `startNs` of its own. `recording`: the file name of the one that plays from now on;
    // empty live.
    void Reset(int64_t endedNs, int64_t startNs, const std::string& recording);
    // A recording jumped (AlarmWatch::Jumped).
    void Jumped(int64_t positionNs, bool resume);
    const std::string& recording() const { return m_recording; }
    bool sourceOpen() const { return m_watch.sourceOpen(); }
    // The packets the history gained since the last call, in order, to the engine.
    void TakePackets();
    // The clock: new packets first, then the engine's deadlines and the link's figures.
    void OnClock(int64_t nowNs);
    // The link's figures at rest (AlarmEngine::FiguresAtRest): no look is due until the link
    // receives something, which the session says with LinkReceived.
    bool figuresAtRest() const { return m_watch.figuresAtRest(); }
    void LinkReceived() { m_watch.LinkReceived(); }
    // When OnClock is next wanted (the session's clock); -1 when nothing waits. While no
    // source is open, only delays running out count, not the looks at the link's figures.
    int64_t NextDeadline() const { return m_watch.NextDeadline(); }

    // UTC of a time on the session's clock, as the alarm log stamps it (a recording's clock
    // is UTC already).
    int64_t UnixTimeOf(int64_t monotonicNs) const;

  signals:
    void fired(const AlarmLogEntry& entry);
    // Cleared, or ended with a change of rules (entry.kind says which).
    void cleared(const AlarmLogEntry& entry);
    void acknowledged(const AlarmLogEntry& entry);
    // The active set or an acknowledgement changed: after every fired, cleared and
    // acknowledged, once per call that changed anything.
    void activeChanged();
    void rulesChanged();
    // For marks in recordings: each alarm that fires, with its UTC time, severity and text.
    void alarmMarked(int64_t unixTimeNs, AlarmSeverity severity, const std::string& message);

  private:
    void OnEngineEvent(const AlarmEvent& event);
    void OnAcknowledged(int ruleIndex, int64_t nowNs);
    void OnEnded(const ActiveAlarm& alarm, int64_t nowNs);
    // Emits what the last engine call queued.
    void Flush();
    AlarmLogEntry Entry(AlarmLogEntry::Kind kind, int ruleIndex, int64_t timeNs) const;

    Clock m_clock;
    AlarmWatch m_watch;
    AlarmLog m_log;
    std::string m_rulesPath;
    std::string m_notice;
    std::string m_recording;              // the recording that plays; empty live
    std::vector<AlarmLogEntry> m_queued;  // events of the engine call under way
};
