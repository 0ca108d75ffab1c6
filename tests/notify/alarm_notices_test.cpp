// A critical alarm on the desktop, on a private session bus (the test runs under
// dbus-run-session): with python-dbusmock's notification daemon each critical alarm that
// fires sends one notification, and a warning none; on a bus that never answers, and without
// a bus, the alarm's handling neither waits nor sends anything.
#include "ui/alarm_notices.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "link/dash_packet.h"
#include "link/packet_history.h"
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

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

AlarmRule Rule(const std::string& id, AlarmQuantity quantity, double threshold,
               AlarmSeverity severity) {
    AlarmRule rule;
    rule.id = id;
    rule.name = id == "channel" ? "Channel taken" : "";
    rule.quantity = quantity;
    rule.condition = AlarmCondition::kEqual;
    rule.threshold = threshold;
    rule.severity = severity;
    rule.message = id + " is " + std::to_string(static_cast<int>(threshold));
    return rule;
}

// The session's alarms over a history the test fills: channel 7 is critical, team 42 a
// warning.
struct Alarms {
    PacketHistory history;
    int64_t now = 0;
    uint8_t sequence = 0;
    SessionAlarms alarms{history, [this] { return now; }, [] { return LinkCounters{}; }};
    AlarmNotices notices{alarms};
    int beeps = 0;

    Alarms() {
        alarms.SetRules({Rule("channel", AlarmQuantity::kChannel, 7, AlarmSeverity::kCritical),
                         Rule("team", AlarmQuantity::kTeam, 42, AlarmSeverity::kWarning)});
        notices.SetSound(true);
        notices.SetBeep([this] { ++beeps; });
    }
    void Packet(uint8_t channel) {
        now += 20 * kMs;
        const Bytes p = MakePacket(sequence++, {{kTeamLow, 42}, {kChannel, channel}});
        history.Push(p.data(), now);
        alarms.TakePackets();
    }
};

TEST(AlarmNotices, EachCriticalAlarmThatFiresSendsOneNotification) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    Alarms a;
    a.Packet(7);  // both fire; only the critical one notifies
    ASSERT_EQ(a.alarms.active().size(), 2u);
    EXPECT_EQ(a.notices.notified(), 1);
    a.Packet(7);
    a.Packet(7);  // still active: nothing new
    ASSERT_TRUE(Within([&] { return a.notices.notifier().delivered() == 1; }));
    EXPECT_EQ(a.notices.notified(), 1);

    a.Packet(8);  // cleared
    a.Packet(7);  // and fired again
    ASSERT_TRUE(Within([&] { return a.notices.notifier().delivered() == 2; }));
    EXPECT_EQ(a.notices.notified(), 2);
    EXPECT_EQ(a.beeps, 2);

    const std::vector<MockCall> notifies = MockNotifies();
    ASSERT_EQ(notifies.size(), 2u);
    for (const MockCall& call : notifies) {
        const QVariantList& args = call.args;
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), "Orvane");
        EXPECT_EQ(args[3].toString(), "Orvane: Channel taken");
        EXPECT_EQ(args[4].toString(), "channel is 7 (7)");
        QVariantMap hints;
        args[6].value<QDBusArgument>() >> hints;
        EXPECT_EQ(hints.value("urgency").toInt(), 2);
    }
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
        const ScopedEnv silent("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
        Alarms a;
        QElapsedTimer took;
        took.start();
        a.Packet(7);
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(a.alarms.active().size(), 2u);
        EXPECT_EQ(a.notices.notifier().delivered(), 0);
        // The bus hangs up on the notifier, which then gives up with nothing delivered.
        pollfd waiting{server, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
        const int peer = ::accept(server, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        ::close(peer);
        ::close(server);
        ASSERT_TRUE(Within([&] { return a.notices.notifier().undelivered() == 1; }));
        EXPECT_EQ(a.notices.notifier().delivered(), 0);
    }
    {
        // No bus at all where the address points.
        const ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/none");
        Alarms a;
        a.Packet(7);
        ASSERT_TRUE(Within([&] { return a.notices.notifier().undelivered() == 1; }));
        EXPECT_EQ(a.notices.notifier().delivered(), 0);
        EXPECT_EQ(a.notices.notified(), 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
