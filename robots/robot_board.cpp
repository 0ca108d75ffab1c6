#include "robots/robot_board.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "alarms/default_rules.h"
#include "alarms/link_figures.h"
#include "comm/remote_payload.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/packet_feed.h"
#include "link/voltage_text.h"
#include "robots/robot_status.h"

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
// Reads that come within this long of the one before came in one pass of the overview's
// client (robots/robot_overview.h reads its socket in passes): only the first of a pass is
// sampled for the figures. Every sample then holds the counters at the same point of a pass,
// where the last of one would hold a pass's worth of frames more than its time says, and
// the frames a second would read high by that share.
constexpr int64_t kPassGapNs = 20'000'000;
// A robot silent this long is sampled on the clock: its frames a second fall while nothing
// comes, as a dashboard's do.
constexpr int64_t kSilentSampleNs = 250'000'000;

bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

LinkCounters CountersOf(const DashLink& link) {
    LinkCounters c;
    c.rxOk = link.Stat(kStatRxOk);
    c.badCk = link.Stat(kStatBadCk);
    c.runt = link.Stat(kStatRunt);
    c.wrongSeq = link.Stat(kStatWrongPkt);
    return c;
}

LinkCounters CountersOf(const int32_t (&stats)[kStatCount]) {
    LinkCounters c;
    c.rxOk = stats[kStatRxOk];
    c.badCk = stats[kStatBadCk];
    c.runt = stats[kStatRunt];
    c.wrongSeq = stats[kStatWrongPkt];
    return c;
}

}  // namespace

bool RobotNameBefore(const std::string& a, const std::string& b) {
    if (AllDigits(a) && AllDigits(b)) {
        const auto strip = [](const std::string& s) {
            const std::size_t first = s.find_first_not_of('0');
            return first == std::string::npos ? std::string() : s.substr(first);
        };
        const std::string x = strip(a);
        const std::string y = strip(b);
        if (x.size() != y.size()) return x.size() < y.size();
        if (x != y) return x < y;
    }
    return a < b;
}

struct RobotBoard::Robot {
    explicit Robot(std::string robotName) : name(std::move(robotName)) {
        link.Init();
        std::fill(std::begin(trend), std::end(trend), int16_t{-1});
    }

    // A new stream: the publisher came back, or the rules changed.
    void Restart() {
        link.Init();
        link.ResetStats();
        feed.Reset();
        meter.Reset();
        sequences = SequenceTracker();
        readsSeen = false;
        lastPacketNs = kNever;
    }

    std::string name;
    NullSink sink;
    DashLink link{sink};
    PacketFeed feed{link};
    SequenceTracker sequences;
    LinkFiguresMeter meter;
    std::unique_ptr<AlarmEngine> engine;  // null until it is heard live, and while offline
    std::vector<AlarmRule> rules;
    int rulesTeam = -2;  // the team the rules were chosen for

    // The status.
    bool offline = false;
    bool statusUnreadable = false;
    uint64_t malformedStatuses = 0;
    std::string publisherState;
    int statusTeam = -1;
    int statusChannel = -1;

    // The reads.
    bool readsSeen = false;
    int team = -1;
    int channel = -1;
    int batteryTenths = -1;
    int16_t trend[kTrendPoints];  // tenths of a volt by step, the newest at trendStep % points
    int64_t trendStep = kNever;

    int64_t lastHeardNs = kNever;
    int64_t liveSinceNs = kNever;  // online (or silent, then stale) since
    int64_t offlineSinceNs = kNever;
    int64_t lastReadNs = kNever;
    int64_t lastPacketNs = kNever;
    int64_t openedNs = kNever;

    int knownTeam() const { return team >= 0 ? team : statusTeam; }
};

RobotBoard::RobotBoard(RuleChooser rules, AlarmListener listener)
    : m_rules(std::move(rules)), m_listener(std::move(listener)) {}

RobotBoard::~RobotBoard() = default;

RobotBoard::Robot* RobotBoard::Find(const std::string& name, int64_t nowNs) {
    if (auto it = m_robots.find(name); it != m_robots.end()) return it->second.get();
    if (m_robots.size() >= kMaxRobots) {
        // The place of the robot heard from longest ago that is not online, if any.
        auto oldest = m_robots.end();
        for (auto it = m_robots.begin(); it != m_robots.end(); ++it) {
            const Robot& r = *it->second;
            const bool online =
                !r.offline && r.lastHeardNs != kNever && nowNs - r.lastHeardNs < kStaleAfterNs;
            if (online) continue;
            if (oldest == m_robots.end() || r.lastHeardNs < oldest->second->lastHeardNs)
                oldest = it;
        }
        if (oldest == m_robots.end()) {
            ++m_ignored;
            return nullptr;
        }
        m_robots.erase(oldest);
    }
    auto robot = std::make_unique<Robot>(name);
    Robot* made = robot.get();
    m_robots.emplace(name, std::move(robot));
    return made;
}

void RobotBoard::Hear(Robot& robot, bool retained, int64_t nowNs) {
    const bool wasSilent =
        robot.lastHeardNs == kNever || nowNs - robot.lastHeardNs >= kStaleAfterNs;
    // What the broker kept is shown, but is no sign of life now.
    if (retained) return;
    if (robot.offline || wasSilent || robot.liveSinceNs == kNever) robot.liveSinceNs = nowNs;
    robot.lastHeardNs = nowNs;
    if (robot.offline) {
        robot.offline = false;
        robot.Restart();
        robot.engine.reset();
    }
    if (robot.engine == nullptr) {
        robot.openedNs = nowNs;
        robot.rulesTeam = -2;
        ChooseRules(robot, nowNs);
    }
}

void RobotBoard::ChooseRules(Robot& robot, int64_t nowNs) {
    const int team = robot.knownTeam();
    if (robot.engine != nullptr && team == robot.rulesTeam) return;
    robot.rulesTeam = team;
    std::vector<AlarmRule> rules = m_rules ? m_rules(robot.name, team) : DefaultAlarmRules();
    if (robot.engine != nullptr && rules == robot.rules) return;
    robot.rules = std::move(rules);
    Robot* r = &robot;
    robot.engine = std::make_unique<AlarmEngine>(robot.rules, [this, r](const AlarmEvent& e) {
        if (!m_listener) return;
        RobotAlarm alarm;
        alarm.robot = r->name;
        alarm.kind = e.kind;
        alarm.severity = e.severity;
        alarm.ruleId = e.rule->id;
        alarm.name = e.rule->name.empty() ? e.rule->id : e.rule->name;
        alarm.message = e.rule->message;
        alarm.valueText = FormatAlarmValue(*e.rule, e.value);
        alarm.timeNs = e.timeNs;
        m_listener(alarm);
    });
    robot.engine->SourceOpened(nowNs);
}

void RobotBoard::OnStatus(const std::string& name, const uint8_t* payload, std::size_t size,
                          bool retained, int64_t nowNs) {
    PublisherStatus status;
    const StatusKind kind = ReadStatusFigures(payload, size, status);
    if (kind == StatusKind::kCleared) {
        // The broker no longer holds a status for it.
        m_robots.erase(name);
        return;
    }
    Robot* robot = Find(name, nowNs);
    if (robot == nullptr) return;
    if (kind == StatusKind::kMalformed) {
        ++m_malformedStatuses;
        ++robot->malformedStatuses;
        robot->statusUnreadable = true;
        return;
    }
    robot->statusUnreadable = false;
    if (kind == StatusKind::kOffline) {
        if (!robot->offline) robot->offlineSinceNs = nowNs;
        robot->offline = true;
        robot->publisherState = kOfflinePayload;
        // Its alarms were those of a stream that has ended; they start afresh when it is back.
        robot->engine.reset();
        if (!retained) robot->lastHeardNs = nowNs;
        return;
    }
    Hear(*robot, retained, nowNs);
    robot->publisherState = status.state;
    robot->statusTeam = status.team;
    robot->statusChannel = status.channel;
    if (retained) return;
    if (!robot->readsSeen) robot->meter.Add(nowNs, CountersOf(status.stats));
    ChooseRules(*robot, nowNs);
    Look(*robot, nowNs);
}

void RobotBoard::OnReads(const std::string& name, const uint8_t* payload, std::size_t size,
                         bool retained, int64_t nowNs) {
    ReadsMessage message;
    if (DecodeReadsMessage(payload, size, message) != ReadsError::kNone) {
        ++m_malformedReads;
        return;
    }
    Robot* robot = Find(name, nowNs);
    if (robot == nullptr) return;
    Hear(*robot, retained, nowNs);
    if (retained || robot->engine == nullptr) return;
    if (!robot->readsSeen) {
        // From now on the figures are the stream's as this link counts it.
        robot->readsSeen = true;
        robot->meter.Reset();
    }
    const bool newPass = robot->lastReadNs == kNever || nowNs - robot->lastReadNs > kPassGapNs;
    robot->lastReadNs = nowNs;
    const SequenceTracker::Step noted = robot->sequences.Note(message.sequence, message.session);
    if (noted == SequenceTracker::Step::kRepeat) return;  // one the publisher sent again
    if (noted == SequenceTracker::Step::kRestart) {
        // A publisher started anew: its stream begins again, not damaged.
        robot->link.Init();
        robot->feed.Reset();
    }
    robot->link.NoteRead(message.count);
    robot->engine->LinkReceived();
    robot->feed.Feed(message.bytes, message.count,
                     [&](const uint8_t* packet, long long, long long) {
                         robot->lastPacketNs = nowNs;
                         robot->team = TeamNumber(packet);
                         robot->channel = Channel(packet);
                         robot->batteryTenths = VoltageTenths(packet[kBattery]);
                         const int64_t step = nowNs / kTrendStepNs;
                         if (step != robot->trendStep) {
                             // Steps without a packet in between stay empty.
                             const int64_t skipped =
                                 robot->trendStep == kNever
                                     ? kTrendPoints
                                     : std::min<int64_t>(step - robot->trendStep, kTrendPoints);
                             for (int64_t s = step - skipped + 1; s <= step; ++s)
                                 robot->trend[static_cast<std::size_t>(s % kTrendPoints)] = -1;
                             robot->trendStep = step;
                         }
                         int16_t& low = robot->trend[static_cast<std::size_t>(step % kTrendPoints)];
                         if (low < 0 || robot->batteryTenths < low)
                             low = static_cast<int16_t>(robot->batteryTenths);
                         robot->engine->OnPacket(packet, nowNs);
                     });
    if (newPass) robot->meter.Add(nowNs, CountersOf(robot->link));
    if (robot->team >= 0 && robot->team != robot->rulesTeam) ChooseRules(*robot, nowNs);
    Look(*robot, nowNs);
}

void RobotBoard::Look(Robot& robot, int64_t nowNs) {
    if (robot.engine == nullptr || nowNs < robot.engine->NextDeadline()) return;
    const int64_t since = robot.lastPacketNs != kNever ? robot.lastPacketNs : robot.openedNs;
    robot.engine->OnClock(nowNs, robot.meter.Figures(nowNs, since));
}

void RobotBoard::OnClock(int64_t nowNs) {
    for (auto& [name, robot] : m_robots) {
        if (robot->engine != nullptr && robot->readsSeen &&
            nowNs - robot->lastReadNs >= kSilentSampleNs) {
            robot->meter.Add(nowNs, CountersOf(robot->link));
        }
        Look(*robot, nowNs);
    }
}

RobotRow RobotBoard::MakeRow(const Robot& r, int64_t nowNs) const {
    RobotRow row;
    row.name = r.name;
    row.team = r.knownTeam();
    row.channel = r.channel >= 0 ? r.channel : r.statusChannel;
    row.publisherState = r.publisherState;
    row.statusUnreadable = r.statusUnreadable;
    row.malformedStatuses = r.malformedStatuses;
    if (r.offline) {
        row.link = RobotLink::kOffline;
        row.linkForNs = nowNs - r.offlineSinceNs;
    } else if (r.lastHeardNs != kNever && nowNs - r.lastHeardNs < kStaleAfterNs &&
               r.liveSinceNs != kNever) {
        row.link = RobotLink::kOnline;
        row.linkForNs = nowNs - r.liveSinceNs;
    } else {
        row.link = RobotLink::kStale;
        row.linkForNs = r.lastHeardNs == kNever ? 0 : nowNs - r.lastHeardNs;
    }
    if (r.batteryTenths >= 0) row.batteryVolts = r.batteryTenths / 10.0;
    row.batteryTrend.assign(kTrendPoints, -1.0F);
    if (r.trendStep != kNever) {
        const int64_t step = nowNs / kTrendStepNs;
        for (int i = 0; i < kTrendPoints; ++i) {
            const int64_t s = step - (kTrendPoints - 1) + i;
            if (s > r.trendStep || r.trendStep - s >= kTrendPoints || s < 0) continue;
            const int16_t low = r.trend[static_cast<std::size_t>(s % kTrendPoints)];
            if (low >= 0) row.batteryTrend[static_cast<std::size_t>(i)] = float(low) / 10.0F;
        }
    }
    if (r.engine != nullptr && row.link != RobotLink::kOffline) {
        const int64_t since = r.lastPacketNs != kNever ? r.lastPacketNs : r.openedNs;
        const LinkFigures figures = r.meter.Figures(nowNs, since);
        if (!std::isnan(figures.framesPerSecond)) {
            row.framesPerSecond = figures.framesPerSecond;
            row.lostOrDamagedPerMinute = figures.damagedPerMinute;
        }
        const std::vector<ActiveAlarm>& active = r.engine->active();
        row.activeAlarms = static_cast<int>(active.size());
        // The newest of the worst severity: the list holds the newest first.
        const ActiveAlarm* worst = nullptr;
        for (const ActiveAlarm& a : active) {
            const AlarmRule& rule = r.engine->rules()[static_cast<std::size_t>(a.ruleIndex)];
            if (worst == nullptr ||
                (rule.severity == AlarmSeverity::kCritical &&
                 r.engine->rules()[static_cast<std::size_t>(worst->ruleIndex)].severity !=
                     AlarmSeverity::kCritical)) {
                worst = &a;
            }
        }
        if (worst != nullptr) {
            const AlarmRule& rule = r.engine->rules()[static_cast<std::size_t>(worst->ruleIndex)];
            row.hasAlarm = true;
            row.alarmSeverity = rule.severity;
            row.alarmRuleId = rule.id;
            row.alarmName = rule.name.empty() ? rule.id : rule.name;
            row.alarmMessage = rule.message;
        }
    }
    if (r.lastReadNs != kNever) row.sinceReadNs = nowNs - r.lastReadNs;
    row.readsLost = r.sequences.lost();
    if (row.hasAlarm) {
        row.rank = row.alarmSeverity == AlarmSeverity::kCritical ? RobotRank::kCritical
                                                                 : RobotRank::kWarning;
    } else {
        row.rank = row.link == RobotLink::kOnline ? RobotRank::kOk : RobotRank::kOffline;
    }
    return row;
}

std::vector<RobotRow> RobotBoard::Rows(int64_t nowNs) const {
    std::vector<RobotRow> rows;
    rows.reserve(m_robots.size());
    for (const auto& [name, robot] : m_robots) rows.push_back(MakeRow(*robot, nowNs));
    std::sort(rows.begin(), rows.end(), [](const RobotRow& a, const RobotRow& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return RobotNameBefore(a.name, b.name);
    });
    return rows;
}
