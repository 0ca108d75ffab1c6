// The overview of every robot on fake time: a table of retained statuses and live streams
// sorted worst first, stale and offline rows, malformed statuses counted and shown, a robot
// that comes back, and each robot's alarms against an alarm engine of its own fed the same
// packets and figures.
#include "robots/robot_board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "alarms/default_rules.h"
#include "alarms/link_figures.h"
#include "comm/remote_payload.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/packet_feed.h"
#include "robots/robot_text.h"
#include "tests/support/packets.h"
#include "tools/simulate_stream.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int64_t kRead = 25 * kMs;  // one reader pass

Bytes Payload(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Status(const std::string& state, int team) {
    PublisherStatus s;
    s.state = state;
    s.team = team;
    s.channel = 7;
    s.packetsPerSecond = 74;
    return EncodeStatusJson(s);
}

// One robot's publisher on fake time: a read every 25 ms holding two frames, a status every
// second.
class FakeRobot {
  public:
    FakeRobot(std::string name, int team) : m_name(std::move(name)), m_team(team) {}

    void SetVolts(double volts) { m_battery = BatteryRawForVolts(volts); }
    void SetLamp(int led, bool on) { m_lamps[led] = on; }
    // The next read; `damaged` spoils the CRC of its first frame.
    Bytes NextRead(bool damaged = false) {
        Bytes bytes;
        for (int i = 0; i < 2; ++i) {
            std::vector<std::pair<int, uint8_t>> fields = {
                {kBattery, m_battery},
                {kTeamHigh, static_cast<uint8_t>(m_team >> 8)},
                {kTeamLow, static_cast<uint8_t>(m_team & 0xFF)},
                {kChannel, 7}};
            Bytes packet = MakePacket(m_seq++ & 0xFF);
            for (auto [at, value] : fields) packet[static_cast<std::size_t>(at)] = value;
            for (auto [led, on] : m_lamps) {
                uint8_t& byte = packet[static_cast<std::size_t>(kLedBytes[led / 8])];
                byte = static_cast<uint8_t>(on ? byte | 1 << led % 8 : byte & ~(1 << led % 8));
            }
            SealPacket(packet.data());
            if (damaged && i == 0) packet[0] ^= 0x01;
            const Bytes frame = Frame(packet);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        Bytes message;
        EncodeReadsMessage(0, m_message++, m_session, bytes.data(),
                           static_cast<uint32_t>(bytes.size()), message);
        return message;
    }
    const std::string& name() const { return m_name; }
    int team() const { return m_team; }

  private:
    std::string m_name;
    int m_team;
    uint8_t m_battery = BatteryRawForVolts(12.4);
    std::map<int, bool> m_lamps;
    int m_seq = 0;
    uint64_t m_message = 1;
    uint64_t m_session = 1;  // one run of the publisher
};

class Field {
  public:
    explicit Field(RobotBoard::RuleChooser rules = {})
        : board(std::move(rules), [this](const RobotAlarm& a) { alarms.push_back(a); }) {}

    void Retained(const std::string& name, const std::string& payload) {
        const Bytes p = Payload(payload);
        board.OnStatus(name, p.data(), p.size(), true, now);
    }
    void StatusOf(const FakeRobot& robot, const std::string& state = "receiving") {
        const Bytes p = Payload(Status(state, robot.team()));
        board.OnStatus(robot.name(), p.data(), p.size(), false, now);
    }
    void Offline(const FakeRobot& robot) {
        const Bytes p = Payload(kOfflinePayload);
        board.OnStatus(robot.name(), p.data(), p.size(), false, now);
    }
    // `seconds` of fake time: every streaming robot's reads, statuses each second, the clock.
    void Run(double seconds, std::vector<FakeRobot*> streaming) {
        const int64_t end = now + static_cast<int64_t>(seconds * 1e9);
        while (now < end) {
            now += kRead;
            for (FakeRobot* r : streaming) {
                const Bytes m = r->NextRead();
                board.OnReads(r->name(), m.data(), m.size(), false, now);
                if (now % kSecond == 0) StatusOf(*r);
            }
            if (now % kSecond == 0) board.OnClock(now);
        }
    }
    const RobotRow& Row(const std::string& name) {
        rows = board.Rows(now);
        for (const RobotRow& row : rows) {
            if (row.name == name) return row;
        }
        static const RobotRow none;
        ADD_FAILURE() << "no row for " << name;
        return none;
    }

    int64_t now = 1000 * kSecond;
    RobotBoard board;
    std::vector<RobotAlarm> alarms;
    std::vector<RobotRow> rows;
};

TEST(RobotBoardTest, RowsComeWorstFirstWithTheirLinkAlarmAndBattery) {
    Field field;
    FakeRobot ok("1234", 1234), critical("99", 99), warning("567", 567), quiet("300", 300);
    critical.SetVolts(10.2);
    warning.SetVolts(10.8);
    field.Retained("777", kOfflinePayload);
    field.Retained("42", Status("receiving", 42));
    field.Retained("broken", "{\"state\":\"receiving\",\"team\":");
    // A robot whose stream stops while its publisher stays.
    field.Run(3, {&ok, &critical, &warning, &quiet});
    field.Run(4, {&ok, &critical, &warning});
    field.StatusOf(quiet, "no data");

    struct Expected {
        std::string name;
        RobotRank rank;
        RobotLink link;
        std::string alarm;  // the worst alarm's rule id
        int team;
        double volts;  // < 0: no packet
    };
    const std::vector<Expected> expected = {
        {"99", RobotRank::kCritical, RobotLink::kOnline, "battery-critical", 99, 10.2},
        {"300", RobotRank::kCritical, RobotLink::kOnline, "no-packet", 300, 12.4},
        {"567", RobotRank::kWarning, RobotLink::kOnline, "battery-low", 567, 10.8},
        {"42", RobotRank::kOffline, RobotLink::kStale, "", 42, -1},
        {"777", RobotRank::kOffline, RobotLink::kOffline, "", -1, -1},
        {"broken", RobotRank::kOffline, RobotLink::kStale, "", -1, -1},
        {"1234", RobotRank::kOk, RobotLink::kOnline, "", 1234, 12.4},
    };
    const std::vector<RobotRow> rows = field.board.Rows(field.now);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].rank, expected[i].rank);
        EXPECT_EQ(rows[i].link, expected[i].link);
        EXPECT_EQ(rows[i].alarmRuleId, expected[i].alarm);
        EXPECT_EQ(rows[i].team, expected[i].team);
        EXPECT_NEAR(rows[i].batteryVolts, expected[i].volts, 0.05);
    }
    const RobotRow& good = field.Row("1234");
    EXPECT_NEAR(good.framesPerSecond, 80, 0.5);  // two frames a read, 40 reads a second
    EXPECT_EQ(good.lostOrDamagedPerMinute, 0);
    EXPECT_EQ(RobotLinkText(good), "online 6 s");
    EXPECT_EQ(SinceReadText(good), "0.0 s");
    EXPECT_EQ(AlarmText(field.Row("99")),
              "critical: Battery critical (Battery below 10.5 V: stop and change it)");
    EXPECT_EQ(AlarmText(field.Row("broken")), "status unreadable");
    EXPECT_EQ(field.Row("broken").malformedStatuses, 1u);
    EXPECT_EQ(field.board.malformedStatuses(), 1u);
    EXPECT_EQ(BatteryText(field.Row("777")), "\xE2\x80\x94");
}

TEST(RobotBoardTest, ARobotThatComesBackIsOnlineWithItsAlarmsAfresh) {
    Field field;
    FakeRobot robot("1234", 1234);
    robot.SetVolts(10.2);
    field.Run(3, {&robot});
    ASSERT_EQ(field.Row("1234").rank, RobotRank::kCritical);

    field.Offline(robot);
    field.now += 20 * kSecond;
    field.board.OnClock(field.now);
    EXPECT_EQ(field.Row("1234").link, RobotLink::kOffline);
    EXPECT_EQ(field.Row("1234").rank, RobotRank::kOffline);
    EXPECT_FALSE(field.Row("1234").hasAlarm);
    EXPECT_EQ(RobotLinkText(field.Row("1234")), "offline 20 s");

    robot.SetVolts(12.4);
    field.Run(2, {&robot});
    const RobotRow& back = field.Row("1234");
    EXPECT_EQ(back.link, RobotLink::kOnline);
    EXPECT_EQ(back.rank, RobotRank::kOk);
    EXPECT_EQ(back.linkForNs, 2 * kSecond - kRead);
    EXPECT_EQ(back.lostOrDamagedPerMinute, 0);

    // Silent without a goodbye: stale, and its link lost.
    field.now += 6 * kSecond;
    field.board.OnClock(field.now);
    EXPECT_EQ(field.Row("1234").link, RobotLink::kStale);
    EXPECT_EQ(field.Row("1234").alarmRuleId, "no-packet");
}

TEST(RobotBoardTest, MalformedStatusesAndReadsAreCountedAndChangeNothingElse) {
    const std::vector<std::string> bad = {
        "{\"state\":",
        "[1,2]",
        "{\"state\":\"receiving\",\"team\":1.5}",
        "{\"team\":12}",
        "{\"state\":\"receiving\"} trailing",
        "{\"state\":\"receiving\",\"link\":{\"rxok\":{\"a\":{}}}}",
        std::string("\xFF\x00\x01", 3),
    };
    Field field;
    FakeRobot robot("1234", 1234);
    field.Run(2, {&robot});
    for (const std::string& payload : bad) {
        SCOPED_TRACE(payload);
        const Bytes p = Payload(payload);
        field.board.OnStatus("1234", p.data(), p.size(), false, field.now);
        EXPECT_TRUE(field.Row("1234").statusUnreadable);
        EXPECT_EQ(field.Row("1234").team, 1234);
        EXPECT_EQ(field.Row("1234").rank, RobotRank::kOk);
    }
    EXPECT_EQ(field.board.malformedStatuses(), bad.size());
    EXPECT_EQ(field.Row("1234").malformedStatuses, bad.size());
    field.StatusOf(robot);
    EXPECT_FALSE(field.Row("1234").statusUnreadable);

    const Bytes shortRead = {1, 0, 0};
    Bytes otherVersion;
    EncodeReadsMessage(0, 1, 1, nullptr, 0, otherVersion);
    otherVersion[0] = 9;
    for (const Bytes& m : {shortRead, otherVersion})
        field.board.OnReads("1234", m.data(), m.size(), false, field.now);
    EXPECT_EQ(field.board.malformedReads(), 2u);

    // A cleared status takes the robot off the board.
    field.board.OnStatus("1234", nullptr, 0, false, field.now);
    EXPECT_EQ(field.board.size(), 0u);
}

// What one dashboard would make of one robot's reads: a link, the figures' meter and an
// engine, fed exactly as they come.
class OneDashboard {
  public:
    explicit OneDashboard(std::vector<AlarmRule> rules)
        : m_engine(std::move(rules), [this](const AlarmEvent& e) {
              events.push_back(std::to_string(e.timeNs / kMs) + " " + e.rule->id +
                               (e.kind == AlarmEvent::Kind::kFired ? " fired" : " cleared"));
          }) {
        m_link.Init();
    }
    void Open(int64_t now) {
        m_opened = now;
        m_engine.SourceOpened(now);
    }
    void Read(const Bytes& message, int64_t now) {
        ReadsMessage m;
        ASSERT_EQ(DecodeReadsMessage(message.data(), message.size(), m), ReadsError::kNone);
        m_link.NoteRead(m.count);
        m_engine.LinkReceived();
        m_feed.Feed(m.bytes, m.count, [&](const uint8_t* packet, long long, long long) {
            m_lastPacket = now;
            m_engine.OnPacket(packet, now);
        });
        m_lastRead = now;
        Sample(now);
        Clock(now);
    }
    // The clock of a second; a link silent for a quarter second is sampled, so its frames a
    // second fall.
    void Tick(int64_t now) {
        if (m_lastRead >= 0 && now - m_lastRead >= 250 * kMs) Sample(now);
        Clock(now);
    }
    void Sample(int64_t now) {
        m_meter.Add(now, {m_link.Stat(kStatRxOk), m_link.Stat(kStatBadCk), m_link.Stat(kStatRunt),
                          m_link.Stat(kStatWrongPkt)});
    }
    void Clock(int64_t now) {
        if (now >= m_engine.NextDeadline())
            m_engine.OnClock(now,
                             m_meter.Figures(now, m_lastPacket >= 0 ? m_lastPacket : m_opened));
    }
    std::vector<std::string> events;

  private:
    NullSink m_sink;
    DashLink m_link{m_sink};
    PacketFeed m_feed{m_link};
    LinkFiguresMeter m_meter;
    AlarmEngine m_engine;
    int64_t m_opened = 0;
    int64_t m_lastPacket = -1;
    int64_t m_lastRead = -1;
};

TEST(RobotBoardTest, EachRobotsAlarmsAreThoseOfAnEngineOnItsOwnFigures) {
    // Team 1234 has rules of its own (a lamp and a frame rate); every other robot the
    // default ones.
    std::vector<AlarmRule> teamRules = DefaultAlarmRules();
    AlarmRule lamp;
    lamp.id = "tether";
    lamp.quantity = AlarmQuantity::kSignal;
    lamp.signal = 0;
    lamp.condition = AlarmCondition::kTurnsOn;
    lamp.severity = AlarmSeverity::kCritical;
    teamRules.push_back(lamp);
    AlarmRule slow;
    slow.id = "slow";
    slow.quantity = AlarmQuantity::kFramesPerSecond;
    slow.condition = AlarmCondition::kBelow;
    slow.threshold = 70;
    teamRules.push_back(slow);
    const auto chooser = [&](const std::string&, int team) {
        return team == 1234 ? teamRules : DefaultAlarmRules();
    };
    std::vector<std::string> boardEvents[2];
    int64_t now = 1000 * kSecond;
    RobotBoard board(chooser, [&](const RobotAlarm& a) {
        boardEvents[a.robot == "a" ? 0 : 1].push_back(
            std::to_string(a.timeNs / kMs) + " " + a.ruleId +
            (a.kind == AlarmEvent::Kind::kFired ? " fired" : " cleared"));
    });
    FakeRobot robots[2] = {FakeRobot("a", 1234), FakeRobot("b", 55)};
    OneDashboard dashboards[2] = {OneDashboard(teamRules), OneDashboard(DefaultAlarmRules())};
    // The rules of team 1234 are known from its first packet on, so its engine starts there.
    for (int i = 0; i < 2; ++i) dashboards[i].Open(now + kRead);

    for (int step = 1; step <= 40 * 30; ++step) {
        now += kRead;
        const double t = step / 40.0;
        for (int i = 0; i < 2; ++i) {
            FakeRobot& r = robots[i];
            r.SetVolts(12.4 - t * 0.1);                    // down to 9.4 V in 30 s
            r.SetLamp(0, t > 5 && t < 6);                  // a lamp that turns on and off
            r.SetLamp(4, t > 20);                          // the Low Battery lamp
            if (t > 10 && t < 13) continue;                // a silence of 3 s
            const Bytes m = r.NextRead(t > 15 && t < 16);  // damaged frames
            board.OnReads(r.name(), m.data(), m.size(), false, now);
            dashboards[i].Read(m, now);
        }
        if (step % 40 == 0) {
            board.OnClock(now);
            for (OneDashboard& d : dashboards) d.Tick(now);
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(robots[i].name());
        EXPECT_EQ(boardEvents[i], dashboards[i].events);
        EXPECT_GE(boardEvents[i].size(), 6u);
    }
    // The rules of each robot's own: only team 1234 raises the lamp and the rate.
    const auto has = [](const std::vector<std::string>& events, const std::string& what) {
        for (const std::string& e : events) {
            if (e.find(what) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(has(boardEvents[0], "tether fired"));
    EXPECT_TRUE(has(boardEvents[0], "slow fired"));
    EXPECT_FALSE(has(boardEvents[1], "tether"));
    for (const char* rule : {"battery-critical fired", "no-packet cleared", "damaged-frames fired",
                             "low-battery-lamp fired"}) {
        EXPECT_TRUE(has(boardEvents[1], rule)) << rule;
    }
}

TEST(RobotBoardTest, NamesSortAsPeopleCountThem) {
    const std::vector<std::pair<std::string, std::string>> before = {
        {"99", "1234"}, {"0099", "1234"}, {"1234", "a"}, {"a", "b"}};
    for (const auto& [a, b] : before) {
        EXPECT_TRUE(RobotNameBefore(a, b)) << a << " " << b;
        EXPECT_FALSE(RobotNameBefore(b, a)) << b << " " << a;
    }
}

TEST(RobotBoardTest, TheFilterLooksAtNameTeamLinkStateAndAlarm) {
    Field field;
    FakeRobot low("99", 99), good("1234", 1234);
    low.SetVolts(10.2);
    field.Run(3, {&low, &good});
    field.Retained("777", kOfflinePayload);
    const std::vector<RobotRow> rows = field.board.Rows(field.now);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {"99", "777", "1234"}}, {"battery", {"99"}}, {"CRITICAL", {"99"}},
        {"offline", {"777"}},        {"123", {"1234"}},   {"receiving", {"99", "1234"}},
        {"nothing like it", {}},
    };
    for (const auto& [filter, names] : cases) {
        std::vector<std::string> got;
        for (const RobotRow& row : FilterRows(rows, filter)) got.push_back(row.name);
        EXPECT_EQ(got, names) << filter;
    }
}

}  // namespace
