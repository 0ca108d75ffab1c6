// The Robots window's notifications on a private session bus (the test runs under
// dbus-run-session) with python-dbusmock's notification daemon: a critical alarm of a robot
// names the robot, fires again in the place of its earlier notification, and another robot's
// alarm gets one of its own.
#include "ui/robot_notices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <thread>

#include "platform/qt/desktop_notifier.h"
#include "tests/notify/notify_mock.h"

namespace {

template <typename Condition>
bool Within(Condition condition) {
    QDeadlineTimer deadline(std::chrono::milliseconds(20000));
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // between two looks
    }
    return true;
}

RobotAlarm Alarm(const std::string& robot, AlarmEvent::Kind kind, AlarmSeverity severity) {
    RobotAlarm a;
    a.robot = robot;
    a.kind = kind;
    a.severity = severity;
    a.ruleId = "battery-critical";
    a.name = "Battery critical";
    a.message = "Battery below 10.5 V: stop and change it";
    a.valueText = "10.2";
    a.timeNs = 0;
    return a;
}

TEST(RobotNotices, TheSameAlarmOfTheSameRobotReplacesItsNotification) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    using K = AlarmEvent::Kind;
    using S = AlarmSeverity;
    DesktopNotifier notifier(SessionBusAddress());
    RobotNotices notices;
    notices.SetNotifier(&notifier);
    // A warning and a clearing notify nothing.
    notices.Take({Alarm("1234", K::kFired, S::kCritical), Alarm("1234", K::kFired, S::kWarning)});
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 1; }));
    notices.Take({Alarm("1234", K::kCleared, S::kCritical), Alarm("1234", K::kFired, S::kCritical),
                  Alarm("99", K::kFired, S::kCritical)});
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 3; }));
    EXPECT_EQ(notices.notified(), 3);

    const std::vector<MockCall> calls = MockNotifies();
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t first = 1;  // the daemon's first id
    const uint32_t replaces[] = {0, first, 0};
    const char* summaries[] = {"Robot 1234: Battery critical", "Robot 1234: Battery critical",
                               "Robot 99: Battery critical"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantList& args = calls[i].args;
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[1].toUInt(), replaces[i]);
        EXPECT_EQ(args[3].toString(), summaries[i]);
        EXPECT_EQ(args[4].toString(), "Battery below 10.5 V: stop and change it (10.2)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
