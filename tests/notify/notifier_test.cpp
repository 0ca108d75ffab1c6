// Desktop notifications on a real private session bus (the test runs under dbus-run-session):
// with python-dbusmock's notification daemon the notification arrives with its texts and
// urgency; with no owner of the name, with no bus at all and with a bus that never answers,
// nothing is delivered, and Notify returns before anything is known.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/qt/desktop_notifier.h"
#include "tests/notify/notify_mock.h"

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// One notification's outcome, waited for from the test's thread.
class Outcome {
  public:
    DesktopNotifier::Done Callback() {
        return [this](bool delivered, uint32_t id) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_delivered = delivered;
            m_id = id;
            m_changed.notify_all();
        };
    }
    bool Known() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delivered.has_value();
    }
    // The outcome, or nothing when none came within the bound.
    std::optional<bool> Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kBound, [&] { return m_delivered.has_value(); });
        return m_delivered;
    }
    uint32_t id() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_id;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<bool> m_delivered;
    uint32_t m_id = 0;
};

// Sets an environment variable for one test and puts it back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) m_old = old;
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

std::string TempSocketPath() {
    std::string folder = ::testing::TempDir() + "orvane-notify-XXXXXX";
    EXPECT_NE(::mkdtemp(folder.data()), nullptr);
    return folder + "/bus";
}

TEST(DesktopNotifier, TheNotificationServiceGetsTheTextsAndTheUrgency) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    DesktopNotifier notifier;
    Outcome critical, warning;
    notifier.Notify("Battery critical", "Battery below 10.5 V: stop and change it",
                    DesktopNotifier::Urgency::kCritical, critical.Callback());
    notifier.Notify("Damaged frames \u2014 \"COM1\"", "More than 10 damaged frames in a minute",
                    DesktopNotifier::Urgency::kNormal, warning.Callback());
    EXPECT_EQ(critical.Wait(), std::optional<bool>(true));
    EXPECT_EQ(warning.Wait(), std::optional<bool>(true));
    EXPECT_NE(critical.id(), warning.id());
    EXPECT_EQ(notifier.delivered(), 2);
    EXPECT_EQ(notifier.undelivered(), 0);

    const std::vector<MockCall> notifies = MockNotifies();
    ASSERT_EQ(notifies.size(), 2u);
    const struct {
        const char* summary;
        const char* body;
        int urgency;
    } expected[] = {
        {"Battery critical", "Battery below 10.5 V: stop and change it", 2},
        {"Damaged frames \u2014 \"COM1\"", "More than 10 damaged frames in a minute", 1},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const QVariantList& a = notifies[i].args;
        ASSERT_EQ(a.size(), 8);
        EXPECT_EQ(a[0].toString(), "Orvane");
        EXPECT_EQ(a[1].toUInt(), 0u);
        EXPECT_EQ(a[3].toString(), QString::fromUtf8(expected[i].summary));
        EXPECT_EQ(a[4].toString(), QString::fromUtf8(expected[i].body));
        QVariantMap hints;
        a[6].value<QDBusArgument>() >> hints;
        EXPECT_EQ(hints.value("urgency").toInt(), expected[i].urgency) << i;
        EXPECT_EQ(a[7].toInt(), -1);
    }
}

TEST(DesktopNotifier, NothingIsDeliveredWhenNobodyOwnsTheName) {
    // A daemon that just ended may hold its name until the bus sees it go.
    QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(kBound));
    while (NotificationServiceOwned() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(NotificationServiceOwned());
    DesktopNotifier notifier;
    Outcome outcome;
    notifier.Notify("Link lost", "No packet for 2 s", DesktopNotifier::Urgency::kCritical,
                    outcome.Callback());
    EXPECT_EQ(outcome.Wait(), std::optional<bool>(false));
    EXPECT_EQ(notifier.delivered(), 0);
    EXPECT_EQ(notifier.undelivered(), 1);
}

TEST(DesktopNotifier, NothingIsDeliveredWithoutASessionBus) {
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + TempSocketPath());
    DesktopNotifier notifier;
    Outcome outcome;
    notifier.Notify("Link lost", "No packet for 2 s", DesktopNotifier::Urgency::kCritical,
                    outcome.Callback());
    EXPECT_EQ(outcome.Wait(), std::optional<bool>(false));

    // No address and no bus in the runtime folder: not even a connection is tried.
    const ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", "");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", ::testing::TempDir());
    Outcome second;
    notifier.Notify("Link lost", "again", DesktopNotifier::Urgency::kNormal, second.Callback());
    EXPECT_EQ(second.Wait(), std::optional<bool>(false));
    EXPECT_EQ(notifier.undelivered(), 2);
}

TEST(DesktopNotifier, NotifyReturnsBeforeABusThatNeverAnswersIsGivenUpOn) {
    // A socket that takes the connection and then says nothing: the bus's greeting never
    // comes, so nothing can be known until the socket closes.
    const std::string path = TempSocketPath();
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);

    std::mutex mutex;
    std::condition_variable changed;
    bool notifyReturned = false;
    std::thread silent([&] {
        const int peer = ::accept(server, nullptr, nullptr);
        // Silent until the test has seen Notify return (or, were Notify to wait for the bus,
        // for the bound, after which the test fails).
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kBound, [&] { return notifyReturned; });
        if (peer >= 0) ::close(peer);
    });

    const ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    {
        DesktopNotifier notifier;
        Outcome outcome;
        notifier.Notify("Battery low", "Battery below 11.0 V", DesktopNotifier::Urgency::kNormal,
                        outcome.Callback());
        EXPECT_FALSE(outcome.Known()) << "Notify waited for the bus";
        {
            std::lock_guard<std::mutex> lock(mutex);
            notifyReturned = true;
        }
        changed.notify_all();
        EXPECT_EQ(outcome.Wait(), std::optional<bool>(false));
    }
    silent.join();
    ::close(server);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
