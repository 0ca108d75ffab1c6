// A critical alarm on the desktop, on a private session bus (the test runs under
// dbus-run-session): with python-dbusmock's notification daemon a critical alarm that fires
// sends one notification, a warning none; the rule's next one takes its place, and only once
// the rule was clear for a while or fired on a worse value; "Acknowledge" on the desktop
// acknowledges the alarm. On a bus that never answers, and without a bus, the alarm's handling
// neither waits nor sends anything; a dashboard given no notifier reaches no bus at all.
#include "ui/alarm_notices.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "link/dash_packet.h"
#include "link/packet_history.h"
#include "platform/qt/desktop_notifier.h"
#include "session/session_alarms.h"
#include "tests/notify/notify_mock.h"
#include "tests/support/packets.h"

namespace {

constexpr int64_t kMs = 1'000'000;

// Polls `condition` for up to 20 s.
template <typename Condition>
bool Within(Condition condition) {
    QDeadlineTimer deadline(std::chrono::milliseconds(20000));
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // between two looks
    }
    return true;
}

AlarmRule Rule(const std::string& id, AlarmQuantity quantity, AlarmCondition condition,
               double threshold, AlarmSeverity severity) {
    AlarmRule rule;
    rule.id = id;
    rule.name = id == "channel" ? "Channel taken" : "";
    rule.quantity = quantity;
    rule.condition = condition;
    rule.threshold = threshold;
    rule.severity = severity;
    rule.message = id + " is " + std::to_string(static_cast<int>(threshold));
    return rule;
}

// The session's alarms over a history the test fills, told through `notifier`: channel 7 is
// critical, team 42 a warning, a battery below 10.5 V critical.
struct Alarms {
    explicit Alarms(Notifier* notifier) : notices(alarms, notifier) {
        alarms.SetRules({Rule("channel", AlarmQuantity::kChannel, AlarmCondition::kEqual, 7,
                              AlarmSeverity::kCritical),
                         Rule("team", AlarmQuantity::kTeam, AlarmCondition::kEqual, 42,
                              AlarmSeverity::kWarning),
                         Rule("battery", AlarmQuantity::kBatteryVolts, AlarmCondition::kBelow, 10.5,
                              AlarmSeverity::kCritical)});
        notices.SetSound(true);
        notices.SetBeep([this] { ++beeps; });
    }
    // A packet `afterNs` after the last one; the battery byte 0xC0 reads 12.2 V.
    void Packet(uint8_t channel, uint8_t battery = 0xC0, int64_t afterNs = 20 * kMs) {
        now += afterNs;
        const Bytes p =
            MakePacket(sequence++, {{kTeamLow, 42}, {kChannel, channel}, {kBattery, battery}});
        history.Push(p.data(), now);
        alarms.TakePackets();
    }

    PacketHistory history;
    int64_t now = 0;
    uint8_t sequence = 0;
    SessionAlarms alarms{history, [this] { return now; }, [] { return LinkCounters{}; }};
    AlarmNotices notices;
    int beeps = 0;
};

// What reached the daemon: each Notify's summary, body and the id it replaces.
struct Told {
    std::string summary;
    std::string body;
    uint32_t replaces;
    bool operator==(const Told&) const = default;
};
std::vector<Told> ToldSoFar() {
    std::vector<Told> told;
    for (const MockCall& call : MockNotifies()) {
        told.push_back({call.args[3].toString().toStdString(),
                        call.args[4].toString().toStdString(), call.args[1].toUInt()});
    }
    return told;
}

TEST(AlarmNotices, ARuleTellsOnceAndAgainOnlyAfterAQuietSpellOrWhenWorse) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    DesktopNotifier notifier(SessionBusAddress());
    Alarms a(&notifier);
    a.Packet(7);  // both fire; only the critical one notifies
    ASSERT_EQ(a.alarms.active().size(), 2u);
    EXPECT_EQ(a.notices.notified(), 1);
    EXPECT_EQ(a.beeps, 1);
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 1; }));
    ASSERT_EQ(ToldSoFar(), (std::vector<Told>{{"Orvane: Channel taken", "channel is 7 (7)", 0}}));

    // A channel that flickers for five minutes: cleared and fired again 7,500 times, and
    // never clear for 30 s. Nothing more on the desktop, and no beep.
    for (int i = 0; i < 7500; ++i) {
        a.Packet(8);
        a.Packet(7);
    }
    EXPECT_EQ(a.notices.notified(), 1);
    EXPECT_EQ(a.beeps, 1);

    // Clear for 30 s, then back: told again, in the place of the last one (the mock's id 1).
    a.Packet(8);
    a.Packet(8, 0xC0, AlarmNotices::kQuietNs);
    a.Packet(7);
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 2; }));
    // A battery that sinks: below 10.5 V, clear, then lower still within the quiet spell.
    a.Packet(8, 0xA3);  // 10.4 V
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 3; }));
    a.Packet(8);
    a.Packet(8, 0xA3);  // the same again: nothing
    a.Packet(8);
    a.Packet(8, 0x9C);  // 10.0 V: worse
    EXPECT_EQ(a.notices.notified(), 4);
    EXPECT_EQ(a.beeps, 4);
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 4; }));
    EXPECT_EQ(ToldSoFar(), (std::vector<Told>{{"Orvane: Channel taken", "channel is 7 (7)", 0},
                                              {"Orvane: Channel taken", "channel is 7 (7)", 1},
                                              {"Orvane: battery", "battery is 10 (10.4)", 0},
                                              {"Orvane: battery", "battery is 10 (10.0)", 2}}));
    EXPECT_EQ(notifier.undelivered(), 0);
}

TEST(AlarmNotices, AcknowledgeOnTheDesktopAcknowledgesTheAlarm) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    DesktopNotifier notifier(SessionBusAddress());
    Alarms a(&notifier);
    a.Packet(7);
    ASSERT_TRUE(Within([&] { return notifier.delivered() == 1; }));
    const std::vector<MockCall> notifies = MockNotifies();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].args[5].toStringList(), (QStringList{"acknowledge", "Acknowledge"}));
    const int channel = a.alarms.engine().FindRule("channel");
    const auto acknowledged = [&] {
        for (const ActiveAlarm& alarm : a.alarms.active()) {
            if (alarm.ruleIndex == channel) return alarm.acknowledged;
        }
        return false;
    };
    EXPECT_FALSE(acknowledged());
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {1u, QString("acknowledge")}));
    EXPECT_TRUE(QTest::qWaitFor(acknowledged, 20000));
    EXPECT_EQ(a.alarms.log().at(a.alarms.log().size() - 1).kind,
              AlarmLogEntry::Kind::kAcknowledged);
}

TEST(AlarmNotices, WithoutAServiceNothingIsSentAndTheAlarmNeverWaits) {
    // A bus that takes the connection and never says a word.
    std::string folder = ::testing::TempDir() + "orvane-notices-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/bus";
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    {
        DesktopNotifier notifier(QString::fromStdString("unix:path=" + path));
        Alarms a(&notifier);
        a.Packet(7);
        EXPECT_EQ(a.alarms.active().size(), 2u);
        EXPECT_EQ(a.notices.notified(), 1);
        EXPECT_EQ(notifier.delivered() + notifier.undelivered(), 0);
        // The bus hangs up on the notifier, which then gives up with nothing delivered.
        pollfd waiting{server, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
        const int peer = ::accept(server, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        ::close(peer);
        ::close(server);
        ASSERT_TRUE(Within([&] { return notifier.undelivered() == 1; }));
        EXPECT_EQ(notifier.delivered(), 0);
    }
    {
        // No bus at all where the address points.
        DesktopNotifier notifier(QString::fromStdString("unix:path=" + folder + "/none"));
        Alarms a(&notifier);
        a.Packet(7);
        ASSERT_TRUE(Within([&] { return notifier.undelivered() == 1; }));
        EXPECT_EQ(notifier.delivered(), 0);
        EXPECT_EQ(a.notices.notified(), 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
