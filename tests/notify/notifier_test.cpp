// Desktop notifications on a real private session bus (the test runs under dbus-run-session):
// with python-dbusmock's notification daemon the notification arrives with its texts, urgency
// and actions, a notice takes the place of the last one of its key and the user's action comes
// back; behind a service that takes calls and never answers, the queue keeps only the newest
// notice of each key and a fixed number in all; with no owner of the name, with no bus at all
// and with a bus that never answers, nothing is delivered, and Notify returns before anything
// is known.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QTest>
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

DesktopNotice Notice(const std::string& key, const char* summary, const char* body,
                     DesktopNotice::Urgency urgency, bool acknowledge = false) {
    DesktopNotice notice;
    notice.key = key;
    notice.summary = QString::fromUtf8(summary);
    notice.body = QString::fromUtf8(body);
    notice.urgency = urgency;
    notice.acknowledge = acknowledge;
    return notice;
}

std::string TempSocketPath() {
    std::string folder = ::testing::TempDir() + "orvane-notify-XXXXXX";
    EXPECT_NE(::mkdtemp(folder.data()), nullptr);
    return folder + "/bus";
}

TEST(DesktopNotifier, TheNotificationServiceGetsTheTextsTheUrgencyAndTheActions) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    DesktopNotifier notifier(SessionBusAddress());
    Outcome critical, warning;
    notifier.Notify(
        Notice("battery-critical", "Battery critical", "Battery below 10.5 V: stop and change it",
               DesktopNotice::Urgency::kCritical, true),
        critical.Callback());
    notifier.Notify(
        Notice("", "Damaged frames \u2014 \"COM1\"", "More than 10 damaged frames in a minute",
               DesktopNotice::Urgency::kNormal),
        warning.Callback());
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
        QStringList actions;
    } expected[] = {
        {"Battery critical",
         "Battery below 10.5 V: stop and change it",
         2,
         {"acknowledge", "Acknowledge"}},
        {"Damaged frames \u2014 \"COM1\"", "More than 10 damaged frames in a minute", 1, {}},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const QVariantList& a = notifies[i].args;
        ASSERT_EQ(a.size(), 8);
        EXPECT_EQ(a[0].toString(), "Orvane");
        EXPECT_EQ(a[1].toUInt(), 0u);
        EXPECT_EQ(a[3].toString(), QString::fromUtf8(expected[i].summary));
        EXPECT_EQ(a[4].toString(), QString::fromUtf8(expected[i].body));
        EXPECT_EQ(a[5].toStringList(), expected[i].actions) << i;
        QVariantMap hints;
        a[6].value<QDBusArgument>() >> hints;
        EXPECT_EQ(hints.value("urgency").toInt(), expected[i].urgency) << i;
        EXPECT_EQ(a[7].toInt(), -1);
    }
}

TEST(DesktopNotifier, ANoticeTakesThePlaceOfItsKeysLastOneAndTheUsersActionComesBack) {
    MockDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << "python3-dbusmock's notification daemon did not start";
    DesktopNotifier notifier(SessionBusAddress());
    std::vector<std::pair<std::string, std::string>> actions;
    notifier.SetActionHandler([&](const std::string& key, const std::string& action) {
        actions.emplace_back(key, action);
    });
    const auto send = [&](const std::string& key) {
        Outcome outcome;
        notifier.Notify(
            Notice(key, "Link lost", "No packet for 2 s", DesktopNotice::Urgency::kCritical, true),
            outcome.Callback());
        EXPECT_EQ(outcome.Wait(), std::optional<bool>(true)) << key;
        return outcome.id();
    };
    const uint32_t first = send("no-packet");
    const uint32_t other = send("channel");
    EXPECT_EQ(send("no-packet"), first);
    std::vector<uint32_t> replaces;
    for (const MockCall& call : MockNotifies()) replaces.push_back(call.args[1].toUInt());
    EXPECT_EQ(replaces, (std::vector<uint32_t>{0, 0, first}));

    // "Acknowledge" chosen on the desktop: the handler hears of it with the notice's key, on
    // this thread; an id the notifier never gave is nobody's.
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {first, QString("acknowledge")}));
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {other + 100, QString("acknowledge")}));
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {other, QString("default")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 2; }, 20000));
    EXPECT_EQ(actions, (std::vector<std::pair<std::string, std::string>>{
                           {"no-packet", "acknowledge"}, {"channel", "default"}}));

    // Closed by the user: the next notice of its key is a new one.
    ASSERT_TRUE(MockEmit("NotificationClosed", "uu", {first, 2u}));
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {first, QString("acknowledge")}));
    ASSERT_TRUE(MockEmit("ActionInvoked", "us", {other, QString("acknowledge")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 3; }, 20000));
    EXPECT_EQ(actions.back().first, "channel");
    EXPECT_NE(send("no-packet"), first);
    EXPECT_EQ(MockNotifies().back().args[1].toUInt(), 0u);
}

// org.freedesktop.Notifications on the bus that takes every Notify and never answers.
class SilentService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    SilentService()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "silent-service")) {}
    ~SilentService() override { QDBusConnection::disconnectFromBus("silent-service"); }
    bool Start() {
        return m_bus.registerObject("/org/freedesktop/Notifications", this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService("org.freedesktop.Notifications");
    }
    int calls() const { return m_calls; }

  public slots:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&,
                const QStringList&, const QVariantMap&, int, const QDBusMessage& message) {
        message.setDelayedReply(true);  // and none ever comes
        ++m_calls;
        return 0;
    }

  private:
    QDBusConnection m_bus;
    int m_calls = 0;
};

TEST(DesktopNotifier, BehindAServiceThatNeverAnswersTheQueueKeepsTheNewestOfEachKeyAndABound) {
    DesktopNotifier notifier(SessionBusAddress());
    // Goes first: its calls then end with the connection, and the notifier with them.
    SilentService service;
    ASSERT_TRUE(service.Start());
    notifier.Notify(Notice("first", "a", "b", DesktopNotice::Urgency::kCritical));
    // The first call waits for its answer; what follows waits in the queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls() == 1; }, 20000));
    for (int i = 0; i < 1000; ++i) {
        notifier.Notify(Notice("battery", "Battery critical", std::to_string(i).c_str(),
                               DesktopNotice::Urgency::kCritical));
    }
    EXPECT_EQ(notifier.queued(), 1u);
    for (int rule = 0; rule < 90; ++rule) {
        notifier.Notify(
            Notice("rule-" + std::to_string(rule), "x", "y", DesktopNotice::Urgency::kCritical));
    }
    EXPECT_EQ(notifier.queued(), DesktopNotifier::kMaxQueued);
    EXPECT_EQ(notifier.dropped(), 999 + 91 - static_cast<int>(DesktopNotifier::kMaxQueued));
    EXPECT_EQ(service.calls(), 1);
    EXPECT_EQ(notifier.delivered() + notifier.undelivered(), 0);
}

TEST(DesktopNotifier, NothingIsDeliveredWhenNobodyOwnsTheName) {
    // A daemon that just ended may hold its name until the bus sees it go.
    QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(kBound));
    while (NotificationServiceOwned() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(NotificationServiceOwned());
    DesktopNotifier notifier(SessionBusAddress());
    Outcome outcome;
    notifier.Notify(Notice("", "Link lost", "No packet for 2 s", DesktopNotice::Urgency::kCritical),
                    outcome.Callback());
    EXPECT_EQ(outcome.Wait(), std::optional<bool>(false));
    EXPECT_EQ(notifier.delivered(), 0);
    EXPECT_EQ(notifier.undelivered(), 1);
}

TEST(DesktopNotifier, NothingIsDeliveredWithoutASessionBus) {
    DesktopNotifier nowhere(QString::fromStdString("unix:path=" + TempSocketPath()));
    Outcome outcome;
    nowhere.Notify(Notice("", "Link lost", "No packet for 2 s", DesktopNotice::Urgency::kCritical),
                   outcome.Callback());
    EXPECT_EQ(outcome.Wait(), std::optional<bool>(false));
    EXPECT_EQ(nowhere.undelivered(), 1);

    // No address and no bus in the runtime folder: not even a connection is tried.
    const ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", "");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", ::testing::TempDir());
    EXPECT_EQ(SessionBusAddress(), QString());
    DesktopNotifier none2(SessionBusAddress());
    Outcome second;
    none2.Notify(Notice("", "Link lost", "again", DesktopNotice::Urgency::kNormal),
                 second.Callback());
    EXPECT_EQ(second.Wait(), std::optional<bool>(false));
    EXPECT_EQ(none2.undelivered(), 1);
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

    {
        DesktopNotifier notifier(QString::fromStdString("unix:path=" + path));
        Outcome outcome;
        notifier.Notify(
            Notice("", "Battery low", "Battery below 11.0 V", DesktopNotice::Urgency::kNormal),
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

#include "notifier_test.moc"
