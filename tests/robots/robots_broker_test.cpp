// The overview against a real mosquitto broker with simulated robots publishing at the line
// rate: a robot with a critical battery, a lossy one, one that has gone and a good one, as
// the overview shows them and as `orvane-tool robots --once --json` lists them for the same
// broker.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "robots/robot_overview.h"
#include "robots/robot_text.h"
#include "tests/support/simulated_robot.h"
#include "tests/tools/tool_run.h"

namespace {

const RobotRow* FindRow(const RobotOverview::Snapshot& s, const std::string& name) {
    for (const RobotRow& row : s.rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// The overview's state a test waits for, with a generous bound.
template <typename Condition>
bool WaitFor(const RobotOverview& overview, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition(overview.snapshot())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Field(const std::string& line, const std::string& key) {
    std::smatch m;
    const std::regex pattern(
        "\"" + key +
        "\":(\"([^\"]*)\"|null|-?[0-9.]+|\\{\"severity\":\"[a-z]+\",\"id\":\"([^\"]*)\")");
    if (!std::regex_search(line, m, pattern)) return "?";
    if (m[3].matched) return m[3];
    if (m[2].matched) return m[2];
    return m[1];
}

TEST(RobotOverviewTest, TheToolListsTheRobotsAsTheOverviewShowsThemForTheSameBroker) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    auto gone = std::make_unique<SimulatedRobot>(broker, "gone", RobotStream(400, 12.4));
    SimulatedRobot good(broker, "1234", RobotStream(1234, 12.4));
    SimulatedRobot low(broker, "low", RobotStream(200, 10.2));
    SimulatedRobot lossy(broker, "lossy", RobotStream(300, 12.4, 0.3));

    RobotOverview overview;
    std::string error;
    ASSERT_TRUE(overview.Start(ClientOf(broker), {}, error)) << error;
    ASSERT_TRUE(WaitFor(overview, [](const RobotOverview::Snapshot& s) {
        const RobotRow* row = FindRow(s, "gone");
        return row != nullptr && row->link == RobotLink::kOnline && row->batteryVolts > 0;
    }));
    gone->Stop();
    const auto settled = [](const RobotOverview::Snapshot& s) {
        const RobotRow* rows[] = {FindRow(s, "low"), FindRow(s, "lossy"), FindRow(s, "gone"),
                                  FindRow(s, "1234")};
        for (const RobotRow* row : rows) {
            if (row == nullptr) return false;
        }
        return s.rows.size() == 4 && rows[0]->alarmRuleId == "battery-critical" &&
               rows[1]->alarmRuleId == "damaged-frames" && rows[2]->link == RobotLink::kOffline &&
               rows[3]->rank == RobotRank::kOk && rows[3]->framesPerSecond > 70;
    };
    ASSERT_TRUE(WaitFor(overview, settled)) << FormatRobotTable(overview.snapshot().rows);
    const RobotOverview::Snapshot s = overview.snapshot();
    const std::vector<std::string> order = {"low", "lossy", "gone", "1234"};
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(s.rows[i].name, order[i]);

    const ToolRun run = RunTool("robots --broker " + broker.url() + " --once --json");
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), s.rows.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RobotRow& row = s.rows[i];
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(Field(lines[i], "name"), row.name);
        EXPECT_EQ(Field(lines[i], "rank"), RobotRankWord(row.rank));
        EXPECT_EQ(Field(lines[i], "link"), RobotLinkWord(row.link));
        EXPECT_EQ(Field(lines[i], "alarm"), row.hasAlarm ? row.alarmRuleId : "null");
        // What the overview heard of the robot that has gone before it went, the tool never
        // did: it saw only its offline status.
        if (row.link == RobotLink::kOffline) continue;
        EXPECT_EQ(Field(lines[i], "team"), std::to_string(row.team));
        EXPECT_EQ(Field(lines[i], "battery_volts"), BatteryText(row).substr(0, 4));
    }
}

TEST(RobotOverviewTest, TheToolSaysWhenTheBrokerCannotBeReached) {
    const int port = FreeLocalPort();
    const ToolRun run =
        RunTool("robots --broker mqtt://127.0.0.1:" + std::to_string(port) + " --once");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "orvane-tool robots: cannot reach the broker 127.0.0.1: reconnecting: "
              "connection refused\n");
}

}  // namespace
