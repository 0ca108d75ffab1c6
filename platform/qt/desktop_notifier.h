// Desktop notifications: org.freedesktop.Notifications.Notify on a session bus, from the app
// "Orvane" with its icon, urgency 2 for critical ones. Everything that touches D-Bus, the
// connection to the bus included, happens on a thread of the notifier's own, so Notify only
// queues and returns: a missing bus, a bus where nobody owns the name, or a bus that stopped
// answering costs the caller nothing and shows nothing. Notifications go out one after
// another, in the order given. Each one's outcome comes back through its callback (on the
// notifier's thread) and in counters any thread may read.
//
// A notice with a key replaces the last one of that key on the desktop (replaces_id), and
// while it waits in the queue a newer one of its key takes its place. The queue holds at
// most kMaxQueued notices: behind a service that takes calls and never answers (each call
// then waits out the reply timeout), the oldest go first. Those dropped get no callback and
// are counted. A chosen action ("Acknowledge") comes back through the action handler on the
// thread that made the notifier, from its event loop.
//
// The bus is the one `address` names: SessionBusAddress() for the user's own. The notifier
// never starts a bus of its own. A failed connection is tried again at the next notification.
//
// Construct and destroy on one thread; Notify from any thread while it lives. Destruction
// waits for the notification being sent, which a bus that accepted the connection and then
// went silent holds until the D-Bus timeout; the notifications still queued behind it are
// dropped without their callbacks.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/qt/notifier.h"

class NoticeListener;

// The user's session bus: DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that
// exists; empty when there is none to be had without starting one.
QString SessionBusAddress();

class DesktopNotifier : public Notifier {
  public:
    static constexpr std::size_t kMaxQueued = 32;
    // Keys whose last notice is remembered; more (a broker full of spoofed robots) start the
    // memory afresh, which only costs a notice shown beside its old one.
    static constexpr std::size_t kMaxKeys = 4096;
    // Whether the notification service took the notification, and the id it gave it.
    using Done = std::function<void(bool delivered, uint32_t id)>;

    explicit DesktopNotifier(QString address);
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void Notify(const DesktopNotice& notice) override { Notify(notice, {}); }
    // The same, with its outcome.
    void Notify(const DesktopNotice& notice, Done done);
    void SetActionHandler(ActionHandler handler) override;

    // Outcomes so far: taken by the service, gone nowhere (no bus, no service, an error), and
    // left out of the queue (replaced by a newer one of their key, or pushed out).
    int delivered() const { return m_delivered.load(); }
    int undelivered() const { return m_undelivered.load(); }
    int dropped() const { return m_dropped.load(); }
    // Notices waiting to be sent (not the one being sent).
    std::size_t queued() const;

  private:
    struct Request {
        DesktopNotice notice;
        Done done;
    };
    friend class NoticeListener;

    // The notifier's thread: takes the requests in turn and sends each, waiting for its
    // answer there.
    void Run();
    // Connected to the bus (again, when it went away); false when there is none.
    bool Connect();
    void Send(const Request& request);
    // The listener's thread: what the service said about notice `id`.
    void OnAction(uint32_t id, const QString& action);
    void OnClosed(uint32_t id);

    const QString m_address;
    const QString m_connectionName;
    bool m_connected = false;  // m_connectionName names a connection (maybe a failed one)
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_undelivered{0};
    std::atomic<int> m_dropped{0};
    ActionHandler m_onAction;  // the owner's thread
    // Lives on the owner's thread, where the service's signals are delivered.
    std::unique_ptr<NoticeListener> m_listener;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;             // guarded by m_mutex
    std::map<std::string, uint32_t> m_idOfKey;  // guarded by m_mutex: the last shown
    std::map<uint32_t, std::string> m_keyOfId;  // guarded by m_mutex
    bool m_stop = false;                        // guarded by m_mutex
    std::thread m_thread;                       // last: starts once the rest is made
};
