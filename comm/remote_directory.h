// The robots a broker holds a status for: what a chooser lists. RemoteNameList is the
// bookkeeping of the retained statuses on orvane/+/status (plain C++, one owner at a time); the
// remote source keeps one for its own status, and RemoteDirectory is a connection of its own
// that does nothing but follow those statuses, for a window that lets the user pick a robot
// before any stream is watched.
//
// Threads (RemoteDirectory): Start and Stop on the owner's thread; `changed` is called on the
// MQTT client's thread, and must not wait for the owner's; listing() on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/remote_payload.h"
#include "platform/mqtt_client.h"

struct RemoteName {
    std::string name;
    bool online;  // its retained status is a live one, not "offline"
};

// At most kMaxNames names, so a broker full of stale or spoofed statuses cannot grow a chooser
// without end; when there are more, the most recently active are kept: a live status (one
// published while the chooser listens, so its publisher runs now) puts its name before every
// name only a retained status speaks for, and before those whose last live status is older.
// A name the user asked for (Keep) is never left out.
class RemoteNameList {
  public:
    static constexpr std::size_t kMaxNames = 1024;

    // A status message for `name` of the given kind, `live` or retained: a cleared one
    // removes the name, a malformed one changes nothing. True when the list changed.
    bool Note(const std::string& name, StatusKind kind, bool live);
    // `name` is listed whenever a status speaks for it, however many others there are.
    void Keep(const std::string& name) { m_kept = name; }
    // Forgets every name (not the kept one) and the cut.
    void Clear() {
        m_names.clear();
        m_cut = false;
    }
    // Sorted by name.
    std::vector<RemoteName> names() const;
    // Names were left out (or dropped for more active ones) since the last Clear.
    bool cut() const { return m_cut; }

  private:
    struct Entry {
        bool online;
        uint64_t activity;  // when its last live status came (a count); 0: retained only
    };
    // Makes room for a name of `activity`; false when every listed name is as active.
    bool MakeRoom(uint64_t activity, bool kept);

    std::map<std::string, Entry> m_names;
    std::string m_kept;
    uint64_t m_activity = 0;
    bool m_cut = false;
};

class RemoteDirectory : private MqttHandler {
  public:
    using Changed = std::function<void()>;

    struct Listing {
        MqttStatus connection;
        bool subscribed = false;  // the broker took the subscription: the list is complete
        std::vector<RemoteName> names;
        // More robots than the list holds: it shows the most recently active.
        bool cut = false;
        uint64_t malformed = 0;  // statuses that did not read, and topics of no valid name
    };

    RemoteDirectory() = default;
    ~RemoteDirectory() override;
    RemoteDirectory(const RemoteDirectory&) = delete;
    RemoteDirectory& operator=(const RemoteDirectory&) = delete;

    // Connects to the broker of `client` (its will is ignored: a chooser leaves none) and
    // follows every robot's status. `changed` runs when the list or the connection changed,
    // and about once a second. False with a one-line `error` for options that cannot work.
    bool Start(MqttClientOptions client, Changed changed, std::string& error);
    // Bounded, as MqttClient::Stop; no `changed` call after it returns. Safe to call twice.
    void Stop();

    Listing listing() const;
    // Any thread: the name the user typed is listed whatever else the broker holds.
    void Keep(const std::string& name);

  private:
    void OnConnected(MqttClient& client) override;
    void OnDisconnected(MqttClient& client) override;
    void OnSubscribed(MqttClient& client) override;
    void OnMessage(MqttClient& client, const MqttMessage& message) override;
    void OnTick(MqttClient& client) override;

    MqttClient m_client;
    Changed m_changed;  // set before the client's thread starts

    mutable Mutex m_mutex;  // written by the client's thread, read by listing()
    bool m_subscribed GUARDED_BY(m_mutex) = false;
    RemoteNameList m_names GUARDED_BY(m_mutex);
    uint64_t m_malformed GUARDED_BY(m_mutex) = 0;
};
