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

class RemoteNameList {
  public:
    // The names a chooser lists, at most; more retained statuses are ignored.
    static constexpr std::size_t kMaxNames = 1024;

    // A status message for `name` of the given kind: a cleared one removes the name, a
    // malformed one changes nothing. True when the list changed.
    bool Note(const std::string& name, StatusKind kind);
    void Clear() { m_names.clear(); }
    // Sorted by name.
    std::vector<RemoteName> names() const;

  private:
    std::map<std::string, bool> m_names;
};

class RemoteDirectory : private MqttHandler {
  public:
    using Changed = std::function<void()>;

    struct Listing {
        MqttStatus connection;
        bool subscribed = false;  // the broker took the subscription: the list is complete
        std::vector<RemoteName> names;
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
