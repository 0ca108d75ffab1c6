// The Robots window against a real broker with robots publishing at the line rate: the rows
// worst first in red and amber, the filter, a double-click and Enter asking for a robot's
// dashboard, and the dashboard that opens on it, titled with its name and ending with its
// window. ORVANE_SHOTS=FOLDER keeps a picture of the window.
#include "ui/robots_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session/robots_model.h"
#include "tests/support/simulated_robot.h"
#include "ui/dashboard_window.h"
#include "ui/robot_dashboards.h"

namespace {

constexpr int kBoundMs = 30000;

std::vector<std::string> Names(RobotsTableModel& model) {
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row) names.push_back(model.robot(row)->name);
    return names;
}

TEST(RobotsWindow, ShowsEveryRobotWorstFirstAndAsksForTheDashboardOfTheOneChosen) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatedRobot low(broker, "low", RobotStream(200, 10.2));
    SimulatedRobot lossy(broker, "lossy", RobotStream(300, 12.4, 0.3));
    SimulatedRobot good(broker, "1234", RobotStream(1234, 12.4));

    const MqttClientOptions noOptions;
    RobotsWindow window(noOptions);
    std::vector<std::string> asked;
    window.SetOpenDashboard(
        [&](const std::string& name, const MqttClientOptions& client, const std::string& url) {
            asked.push_back(name);
            EXPECT_EQ(url, broker.url());
            EXPECT_EQ(client.broker.port, broker.port());
        });
    std::string error;
    ASSERT_TRUE(window.Watch(broker.url(), error)) << error;
    window.show();
    RobotsTableModel& model = window.model();
    const auto settled = [&] {
        const RobotRow* worst = model.robot(0);
        const RobotRow* amber = model.robot(1);
        return model.rowCount() == 3 && worst->name == "low" &&
               worst->rank == RobotRank::kCritical && amber->name == "lossy" &&
               amber->rank == RobotRank::kWarning && model.robot(2)->rank == RobotRank::kOk;
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, kBoundMs));
    EXPECT_EQ(model.data(model.index(0, RobotsTableModel::kColumnRobot), Qt::BackgroundRole),
              QVariant(QColor(0xC6, 0x28, 0x28)));
    EXPECT_EQ(model.data(model.index(1, RobotsTableModel::kColumnAlarm), Qt::BackgroundRole),
              QVariant(QColor(0xFF, 0xB3, 0x00)));
    EXPECT_FALSE(
        model.data(model.index(2, RobotsTableModel::kColumnRobot), Qt::BackgroundRole).isValid());
    EXPECT_EQ(
        model.data(model.index(0, RobotsTableModel::kColumnAlarm), Qt::DisplayRole).toString(),
        "Battery critical: Battery below 10.5 V: stop and change it");
    EXPECT_EQ(window.summary()->text(),
              QString::fromStdString(broker.url()) + ": connected \u00B7 3 robots, 1 critical");
    if (const char* shots = std::getenv("ORVANE_SHOTS"))
        window.grab().save(QString::fromUtf8(shots) + "/robots_window.png");

    QTest::keyClicks(window.filterField(), "LOSS");
    EXPECT_EQ(Names(model), std::vector<std::string>{"lossy"});
    window.filterField()->clear();
    EXPECT_EQ(Names(model), (std::vector<std::string>{"low", "lossy", "1234"}));

    // Enter on the current robot, and a double-click on another.
    QTableView* table = window.table();
    table->setFocus();
    table->setCurrentIndex(model.index(2, 0));
    QTest::keyClick(table, Qt::Key_Return);
    const QRect cell = table->visualRect(model.index(0, RobotsTableModel::kColumnBattery));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(asked, (std::vector<std::string>{"1234", "low"}));
    // The current robot keeps its place through the next snapshots.
    window.Refresh();
    EXPECT_EQ(model.robot(table->currentIndex().row())->name, "low");
}

TEST(RobotDashboards, ARobotsDashboardWatchesItTitledWithItsNameAndEndsWithItsWindow) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatedRobot robot(broker, "1234", RobotStream(1234, 12.4));
    RobotDashboards dashboards;
    dashboards.Open("1234", ClientOf(broker), broker.url());
    DashboardWindow* window = dashboards.window("1234");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(),
              "Orvane V1.0.010 \u2014 remote 1234 @ 127.0.0.1:" + std::to_string(broker.port()));
    EXPECT_TRUE(window->session().watchingRemote());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->session().statusText().find("receiving") != std::string::npos; },
        kBoundMs))
        << window->session().statusText();
    // Asked again: the same window, to the front.
    dashboards.Open("1234", ClientOf(broker), broker.url());
    EXPECT_EQ(dashboards.window("1234"), window);
    EXPECT_EQ(dashboards.size(), 1u);
    window->DoExit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboards.size() == 0u; }, kBoundMs));
}

TEST(RobotDashboards, EachRobotsDashboardOpensWithItsProfile) {
    const ProfileStore store;
    RobotProfile red;
    red.remotes = {"pit-1"};
    red.labels[0] = "Red tether";
    ASSERT_TRUE(store.Write("red", red));
    RobotProfile blue;
    blue.teams = {3456};
    blue.labels[0] = "Blue tether";
    ASSERT_TRUE(store.Write("blue", blue));
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatedRobot byName(broker, "pit-1", RobotStream(1234, 12.4));
    SimulatedRobot byTeam(broker, "pit-2", RobotStream(3456, 12.1));
    RobotDashboards dashboards;
    const MqttClientOptions client = ClientOf(broker);
    dashboards.Open("pit-1", client, broker.url());
    dashboards.Open("pit-2", client, broker.url());
    DashboardWindow* first = dashboards.window("pit-1");
    DashboardWindow* second = dashboards.window("pit-2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // By its name before any packet; by its team once its packets come.
    EXPECT_EQ(first->profileInUse(), "red");
    EXPECT_EQ(first->session().labels().text(0), "Red tether");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->profileInUse() == "blue"; }, kBoundMs));
    EXPECT_EQ(second->session().labels().text(0), "Blue tether");
    // A team of no profile under a name of one: the name's profile stays, unasked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->session().robotTeam() == 1234; }, kBoundMs));
    EXPECT_EQ(first->profileInUse(), "red");
    EXPECT_EQ(first->profileOffer(), nullptr);
    first->DoExit();
    second->DoExit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dashboards.size() == 0; }, kBoundMs));
    std::filesystem::remove_all(store.folder());
}

}  // namespace
