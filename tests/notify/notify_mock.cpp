#include "tests/notify/notify_mock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <chrono>
#include <thread>

bool NotificationServiceOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications"));
}

MockDaemon::MockDaemon() {
    char python[] = ORVANE_DBUSMOCK_PYTHON;
    char m[] = "-m", module[] = "dbusmock", t[] = "--template", name[] = "notification_daemon";
    char* argv[] = {python, m, module, t, name, nullptr};
    if (::posix_spawn(&m_pid, python, nullptr, nullptr, argv, environ) != 0) m_pid = -1;
}

MockDaemon::~MockDaemon() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool MockDaemon::Ready() {
    if (m_pid <= 0) return false;
    QDeadlineTimer deadline(std::chrono::milliseconds(20000));
    while (!NotificationServiceOwned()) {
        int status = 0;
        if (deadline.hasExpired() || ::waitpid(m_pid, &status, WNOHANG) == m_pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two looks
    }
    return true;
}

std::vector<MockCall> MockCalls() {
    QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                      "/org/freedesktop/Notifications",
                                                      "org.freedesktop.DBus.Mock", "GetCalls");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    std::vector<MockCall> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        MockCall call;
        qulonglong time = 0;
        list.beginStructure();
        list >> time >> call.method >> call.args;
        list.endStructure();
        calls.push_back(call);
    }
    list.endArray();
    return calls;
}

std::vector<MockCall> MockNotifies() {
    std::vector<MockCall> notifies;
    for (const MockCall& c : MockCalls()) {
        if (c.method == "Notify") notifies.push_back(c);
    }
    return notifies;
}

bool MockEmit(const QString& name, const QString& signature, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    call << QStringLiteral("org.freedesktop.Notifications") << name << signature
         << QVariant::fromValue(args);
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}
