#include "platform/qt/desktop_notifier.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
// A service that takes longer than this to answer is taken for gone.
constexpr int kReplyTimeoutMs = 5000;

// The session bus's address, or empty when there is none to be had without starting one.
QString SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return QString::fromUtf8(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return QString();
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return QString();
    return QStringLiteral("unix:path=") + QString::fromStdString(socket);
}

}  // namespace

// The D-Bus side, on the notifier's thread.
class DesktopNotifier::Sender : public QObject {
  public:
    Sender(std::atomic<int>& delivered, std::atomic<int>& undelivered)
        : m_delivered(delivered),
          m_undelivered(undelivered),
          m_name(QStringLiteral("orvane-notifier-%1").arg(reinterpret_cast<quintptr>(this))) {}

    ~Sender() override {
        if (m_connected) QDBusConnection::disconnectFromBus(m_name);
    }

    void Send(const QString& summary, const QString& body, Urgency urgency, const Done& done) {
        if (!Connect()) return Finish(false, 0, done);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency)));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.orvane"));
        call << QStringLiteral("Orvane") << 0u << QStringLiteral("orvane") << summary << body
             << QStringList() << hints << -1;
        const QDBusPendingCall pending = QDBusConnection(m_name).asyncCall(call, kReplyTimeoutMs);
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [this, done](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<uint> reply = *w;
                             w->deleteLater();
                             if (reply.isError()) return Finish(false, 0, done);
                             Finish(true, reply.value(), done);
                         });
    }

  private:
    // Connects when not connected; a bus that went away is looked for afresh.
    bool Connect() {
        if (m_connected && QDBusConnection(m_name).isConnected()) return true;
        if (m_connected) QDBusConnection::disconnectFromBus(m_name);
        m_connected = false;
        const QString address = SessionBusAddress();
        if (address.isEmpty()) return false;
        m_connected = true;  // a failed connection is kept under its name too
        return QDBusConnection::connectToBus(address, m_name).isConnected();
    }

    void Finish(bool delivered, uint32_t id, const Done& done) {
        (delivered ? m_delivered : m_undelivered).fetch_add(1);
        if (done) done(delivered, id);
    }

    std::atomic<int>& m_delivered;
    std::atomic<int>& m_undelivered;
    const QString m_name;
    bool m_connected = false;
};

DesktopNotifier::DesktopNotifier() : m_sender(new Sender(m_delivered, m_undelivered)) {
    m_thread.setObjectName(QStringLiteral("notifier"));
    m_sender->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_sender, &QObject::deleteLater);
    m_thread.start();
}

DesktopNotifier::~DesktopNotifier() {
    m_thread.quit();
    m_thread.wait();
}

void DesktopNotifier::Notify(const QString& summary, const QString& body, Urgency urgency,
                             Done done) {
    Sender* sender = m_sender;
    QMetaObject::invokeMethod(
        sender, [=] { sender->Send(summary, body, urgency, done); }, Qt::QueuedConnection);
}
