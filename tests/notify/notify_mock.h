// The notification service of the tests: python3-dbusmock's notification daemon on the
// private session bus the test runs under (dbus-run-session), and the calls it received.
// Shared by the notifier's test and the alarm notices' test. The test's thread only.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QVariantList>
#include <vector>

// True when somebody owns org.freedesktop.Notifications on the session bus.
bool NotificationServiceOwned();

// The daemon mock, for the length of one test. Started with posix_spawn rather than QProcess:
// ThreadSanitizer loses track of the thread that forks inside Qt, which it is told to ignore.
class MockDaemon {
  public:
    MockDaemon();
    ~MockDaemon();
    MockDaemon(const MockDaemon&) = delete;
    MockDaemon& operator=(const MockDaemon&) = delete;
    // Waits (20 s at most) until it owns its name.
    bool Ready();

  private:
    pid_t m_pid = -1;
};

struct MockCall {
    QString method;
    QVariantList args;
};

// The calls the mock received, oldest first.
std::vector<MockCall> MockCalls();
// Those of them that were Notify.
std::vector<MockCall> MockNotifies();
// Has the mock emit the service's signal `name` ("ActionInvoked", "us") with `args`, as the
// desktop does when the user acts on a notification; false when the mock did not.
bool MockEmit(const QString& name, const QString& signature, const QVariantList& args);
