// The overview of every robot on one broker, without the broker: what each robot's retained
// status (orvane/<name>/status) and reads (orvane/<name>/reads) say, turned into one row per
// robot (name, team, channel, online or offline and for how long, battery and its trend,
// frames/s, lost or damaged frames a minute, the worst active alarm, the time since the last
// read), sorted worst first: critical, warning, offline, ok.
//
// Each robot's reads go through a link of its own, exactly as a dashboard watching it would
// take them, so its figures and its alarms are those that dashboard would show; its alarm
// rules (chosen per robot by name and team, the default rules otherwise) run in an alarm
// engine of its own on the reads' arrival times. A robot whose reads do not come (only its
// status does) is measured on the counters its status carries. A status or reads message that
// does not read is counted and dropped; a robot whose status does not read is listed all the
// same, marked so. The engine starts with the first message that is not a retained one: a
// status the broker held from before is shown, but a robot nobody hears live raises no alarm
// and turns stale.
//
// Memory is bounded: at most kMaxRobots robots (when full, a new robot takes the place of the
// one heard from longest ago that is not online, or is counted and left out), each of a fixed
// size but for its rules.
//
// Plain C++, no OS calls: time is the caller's (monotonic nanoseconds). One thread at a time;
// the alarm listener is called synchronously from OnStatus, OnReads and OnClock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/alarm_rule.h"

// An alarm of one robot that fired or cleared, with what a notification needs.
struct RobotAlarm {
    std::string robot;
    AlarmEvent::Kind kind;
    AlarmSeverity severity;
    std::string ruleId;
    std::string name;  // the rule's name, or its id when it has none
    std::string message;
    std::string valueText;  // FormatAlarmValue of the value that raised or cleared it
    int64_t timeNs;
};

enum class RobotLink : uint8_t {
    kOnline,   // heard within kStaleAfterNs
    kStale,    // its status says it is there, but nothing came for kStaleAfterNs
    kOffline,  // its status says "offline"
};

// The order of the overview, worst first.
enum class RobotRank : uint8_t { kCritical, kWarning, kOffline, kOk };

struct RobotRow {
    std::string name;
    int team = -1;  // of the last accepted packet, else of the status; -1: not known
    int channel = -1;
    RobotLink link = RobotLink::kStale;
    int64_t linkForNs = 0;          // how long it has been online, silent or offline
    std::string publisherState;     // what its status said last ("receiving", "no data", ...)
    bool statusUnreadable = false;  // its last status did not read
    uint64_t malformedStatuses = 0;
    double batteryVolts = -1;  // the read-out's volts; < 0: no packet yet
    // The lowest volts of each kTrendStepNs of the last kTrendPoints steps, oldest first; < 0
    // where no packet came.
    std::vector<float> batteryTrend;
    double framesPerSecond = -1;         // < 0: not known yet
    double lostOrDamagedPerMinute = -1;  // < 0: not known yet
    bool hasAlarm = false;
    AlarmSeverity alarmSeverity = AlarmSeverity::kWarning;
    std::string alarmRuleId;
    std::string alarmName;
    std::string alarmMessage;
    int activeAlarms = 0;
    int64_t sinceReadNs = -1;  // < 0: no read yet
    uint64_t readsLost = 0;    // reads messages lost on the way (gaps in their sequence)
    RobotRank rank = RobotRank::kOk;
};

class RobotBoard {
  public:
    // The rules of robot `name` whose packets (or status) show `team` (-1 before it is known).
    using RuleChooser = std::function<std::vector<AlarmRule>(const std::string& name, int team)>;
    using AlarmListener = std::function<void(const RobotAlarm&)>;

    static constexpr std::size_t kMaxRobots = 1024;
    static constexpr int64_t kStaleAfterNs = 5'000'000'000;
    static constexpr int64_t kTrendStepNs = 10'000'000'000;
    static constexpr int kTrendPoints = 30;  // five minutes

    // Without a chooser every robot gets DefaultAlarmRules().
    explicit RobotBoard(RuleChooser rules = {}, AlarmListener listener = {});
    ~RobotBoard();
    RobotBoard(const RobotBoard&) = delete;
    RobotBoard& operator=(const RobotBoard&) = delete;

    // One message of robot `name` (a valid remote name) that arrived at `nowNs`; `retained`:
    // one the broker held from before the subscription.
    void OnStatus(const std::string& name, const uint8_t* payload, std::size_t size, bool retained,
                  int64_t nowNs);
    void OnReads(const std::string& name, const uint8_t* payload, std::size_t size, bool retained,
                 int64_t nowNs);
    // The clock: the alarms' delays, timeouts and looks at the figures. About once a second
    // at least; more often only makes timeouts fire closer to their time.
    void OnClock(int64_t nowNs);

    // Every robot, worst first, then by name (numbers in their order: 99 before 1234).
    std::vector<RobotRow> Rows(int64_t nowNs) const;
    std::size_t size() const { return m_robots.size(); }
    uint64_t malformedStatuses() const { return m_malformedStatuses; }
    uint64_t malformedReads() const { return m_malformedReads; }
    // Robots left out because kMaxRobots were there.
    uint64_t ignoredRobots() const { return m_ignored; }

  private:
    struct Robot;

    Robot* Find(const std::string& name, int64_t nowNs);
    void Hear(Robot& robot, bool retained, int64_t nowNs);
    void ChooseRules(Robot& robot, int64_t nowNs);
    void Look(Robot& robot, int64_t nowNs);
    RobotRow MakeRow(const Robot& robot, int64_t nowNs) const;

    RuleChooser m_rules;
    AlarmListener m_listener;
    std::unordered_map<std::string, std::unique_ptr<Robot>> m_robots;
    uint64_t m_malformedStatuses = 0;
    uint64_t m_malformedReads = 0;
    uint64_t m_ignored = 0;
};

// Before `b` in the overview's order by name: numbers by value, then as text.
bool RobotNameBefore(const std::string& a, const std::string& b);
