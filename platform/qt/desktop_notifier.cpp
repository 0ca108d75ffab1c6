#include "platform/qt/desktop_notifier.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
// A service that takes longer than this to answer is taken for gone.
constexpr int kReplyTimeoutMs = 5000;

}  // namespace

// Receives the service's signals on the thread that made the notifier: Qt delivers them to
// this object's thread.
class NoticeListener : public QObject {
    Q_OBJECT

  public:
    explicit NoticeListener(DesktopNotifier& notifier) : m_notifier(notifier) {}

  public slots:
    void ActionInvoked(uint id, const QString& action) { m_notifier.OnAction(id, action); }
    void NotificationClosed(uint id, uint) { m_notifier.OnClosed(id); }

  private:
    DesktopNotifier& m_notifier;
};

// The session bus's address, or empty when there is none to be had without starting one.
QString SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return QString::fromUtf8(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return QString();
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    // stat follows symbolic links, so a link to a socket passes; a missing path or a plain file
    // counts as no bus.
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return QString();
    return QStringLiteral("unix:path=") + QString::fromStdString(socket);
}

DesktopNotifier::DesktopNotifier(QString address)
    : m_address(std::move(address)),
      m_connectionName(QStringLiteral("orvane-notifier-%1").arg(reinterpret_cast<quintptr>(this))),
      m_listener(std::make_unique<NoticeListener>(*this)),
      m_thread([this] { Run(); }) {}

DesktopNotifier::~DesktopNotifier() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep, which would leave join waiting forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DesktopNotifier::Notify(const DesktopNotice& notice, Done done) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // What waits for its turn is only ever the newest of its key.
        const auto same = std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
            return !notice.key.empty() && r.notice.key == notice.key;
        });
        if (same != m_requests.end()) {
            *same = {notice, std::move(done)};
            m_dropped.fetch_add(1);
            return;
        }
        if (m_requests.size() >= kMaxQueued) {
            m_requests.pop_front();
            m_dropped.fetch_add(1);
        }
        m_requests.push_back({notice, std::move(done)});
    }
    m_wake.notify_one();
}

void DesktopNotifier::SetActionHandler(ActionHandler handler) { m_onAction = std::move(handler); }

std::size_t DesktopNotifier::queued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void DesktopNotifier::Run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop) break;
        const Request request = std::move(m_requests.front());
        m_requests.pop_front();
        // Send runs unlocked so that a slow reply does not hold up Notify, and so that a callback
        // may call Notify without deadlocking.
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
    if (m_address.isEmpty()) return false;
    m_connected = true;
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected()) return false;
    // Delivered to the listener's thread; an id shown before a reconnection means nothing
    // to the service now.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), m_listener.get(),
                SLOT(ActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), m_listener.get(),
                SLOT(NotificationClosed(uint, uint)));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idOfKey.clear();
    m_keyOfId.clear();
    return true;
}

void DesktopNotifier::Send(const Request& request) {
    const DesktopNotice& notice = request.notice;
    bool delivered = false;
    uint32_t id = 0;
    if (Connect()) {
        uint32_t replaces = 0;
        if (!notice.key.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto shown = m_idOfKey.find(notice.key);
            if (shown != m_idOfKey.end()) replaces = shown->second;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"),
                     QVariant::fromValue(static_cast<uchar>(notice.urgency)));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.orvane"));
        QStringList actions;
        if (notice.acknowledge)
            actions << QString::fromLatin1(kAcknowledgeAction) << QObject::tr("Acknowledge");
        call << QStringLiteral("Orvane") << replaces << QStringLiteral("orvane") << notice.summary
             << notice.body << actions << hints << -1;
        // Waiting here costs the caller nothing: this is the notifier's own thread.
        const QDBusMessage reply =
            QDBusConnection(m_connectionName).call(call, QDBus::Block, kReplyTimeoutMs);
        delivered = reply.type() == QDBusMessage::ReplyMessage;
        if (delivered && !reply.arguments().isEmpty()) id = reply.arguments().at(0).toUInt();
        if (delivered && id != 0 && !notice.key.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idOfKey.size() >= kMaxKeys && m_idOfKey.count(notice.key) == 0) {
                m_idOfKey.clear();
                m_keyOfId.clear();
            }
            if (replaces != 0 && replaces != id) m_keyOfId.erase(replaces);
            m_idOfKey[notice.key] = id;
            m_keyOfId[id] = notice.key;
        }
    }
    (delivered ? m_delivered : m_undelivered).fetch_add(1);
    if (request.done) request.done(delivered, id);
}

void DesktopNotifier::OnAction(uint32_t id, const QString& action) {
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_keyOfId.find(id);
        if (found == m_keyOfId.end()) return;
        key = found->second;
    }
    if (m_onAction) m_onAction(key, action.toStdString());
}

void DesktopNotifier::OnClosed(uint32_t id) {
    // Gone from the desktop: the next notice of its key is a new one.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keyOfId.find(id);
    if (found == m_keyOfId.end()) return;
    m_idOfKey.erase(found->second);
    m_keyOfId.erase(found);
}

#include "desktop_notifier.moc"
