// Desktop notifications: org.freedesktop.Notifications.Notify on the session bus, from the
// app "Orvane" with its icon, urgency 2 for critical ones. Everything that touches D-Bus, the
// connection to the bus included, happens on a thread of the notifier's own, so Notify only
// queues and returns: a missing bus, a bus where nobody owns the name, or a bus that stopped
// answering costs the caller nothing and shows nothing. Notifications go out one after
// another, in the order given. Each one's outcome comes back through its callback (on the
// notifier's thread) and in counters any thread may read.
//
// The bus is the one DBUS_SESSION_BUS_ADDRESS names, else $XDG_RUNTIME_DIR/bus when that
// exists; the notifier never starts a bus of its own. A failed connection is tried again at
// the next notification.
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
#include <mutex>
#include <thread>

class DesktopNotifier {
  public:
    enum class Urgency : uint8_t { kLow = 0, kNormal = 1, kCritical = 2 };
    // Whether the notification service took the notification, and the id it gave it.
    using Done = std::function<void(bool delivered, uint32_t id)>;

    DesktopNotifier();
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Queues one notification and returns at once. A `replacesId` the service gave an earlier
    // notification (through `done`) puts this one in its place.
    void Notify(const QString& summary, const QString& body, Urgency urgency, Done done = {},
                uint32_t replacesId = 0);

    // Outcomes so far: taken by the service, and gone nowhere (no bus, no service, an error).
    int delivered() const { return m_delivered.load(); }
    int undelivered() const { return m_undelivered.load(); }

  private:
    struct Request {
        QString summary;
        QString body;
        Urgency urgency;
        Done done;
        uint32_t replacesId;
    };

    // The notifier's thread: takes the requests in turn and sends each, waiting for its
    // answer there.
    void Run();
    // Connected to the session bus (again, when it went away); false when there is none.
    bool Connect();
    void Send(const Request& request);

    const QString m_connectionName;
    bool m_connected = false;  // m_connectionName names a connection (maybe a failed one)
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_undelivered{0};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;  // guarded by m_mutex
    bool m_stop = false;             // guarded by m_mutex
    std::thread m_thread;            // last: starts once the rest is made
};
