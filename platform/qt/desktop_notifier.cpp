#include "platform/qt/desktop_notifier.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <string>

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

DesktopNotifier::DesktopNotifier()
    : m_connectionName(QStringLiteral("orvane-notifier-%1").arg(reinterpret_cast<quintptr>(this))),
      m_thread([this] { Run(); }) {}

DesktopNotifier::~DesktopNotifier() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DesktopNotifier::Notify(const QString& summary, const QString& body, Urgency urgency,
                             Done done, uint32_t replacesId) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({summary, body, urgency, std::move(done), replacesId});
    }
    m_wake.notify_one();
}

void DesktopNotifier::Run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop) break;
        const Request request = std::move(m_requests.front());
        m_requests.pop_front();
        lock.unlock();
        Send(request);
    }
    if (m_connected) QDBusConnection::disconnectFromBus(m_connectionName);
}

bool DesktopNotifier::Connect() {
    if (m_connected && QDBusConnection(m_connectionName).isConnected()) return true;
    // A failed connection keeps its name; it goes before the next try.
    if (m_connected) QDBusConnection::disconnectFromBus(m_connectionName);
    m_connected = false;
    const QString address = SessionBusAddress();
    if (address.isEmpty()) return false;
    m_connected = true;
    return QDBusConnection::connectToBus(address, m_connectionName).isConnected();
}

void DesktopNotifier::Send(const Request& request) {
    bool delivered = false;
    uint32_t id = 0;
    if (Connect()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"),
                     QVariant::fromValue(static_cast<uchar>(request.urgency)));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.orvane"));
        call << QStringLiteral("Orvane") << request.replacesId << QStringLiteral("orvane")
             << request.summary << request.body << QStringList() << hints << -1;
        // Waiting here costs the caller nothing: this is the notifier's own thread.
        const QDBusMessage reply =
            QDBusConnection(m_connectionName).call(call, QDBus::Block, kReplyTimeoutMs);
        delivered = reply.type() == QDBusMessage::ReplyMessage;
        if (delivered && !reply.arguments().isEmpty()) id = reply.arguments().at(0).toUInt();
    }
    (delivered ? m_delivered : m_undelivered).fetch_add(1);
    if (request.done) request.done(delivered, id);
}
