// One connection to an MQTT broker, kept up by a thread of its own: libmosquitto behind a
// small interface of ours. The client connects (mqtt:// or mqtts:// with a CA file and an
// optional client certificate, user name and password, a last will), publishes at QoS 0 with
// or without the retain flag (at QoS 1 where the broker's answer is wanted), subscribes, and
// hands messages and connection changes to one MqttHandler. When the broker goes away or
// refuses it, it tries again with back-off: one second after the first failure, doubling up to
// ten, never more than one attempt a second.
// MQTT 5 by default, so the broker says when it turns a message away and can be told the
// largest message this client takes; a broker that answers that it speaks only 3.1.1 is
// spoken to in 3.1.1 from the next attempt on (without either of those). 3.1.1 on request.
//
// The thread runs libmosquitto's network code (mosquitto_loop_read, _write and _misc) from a
// poll() of its own rather than libmosquitto's mosquitto_loop_start thread, which ends for
// good on some TLS and protocol errors without telling anyone, blocks its stop for minutes in
// a blocking connect() to an unreachable host, and can only be woken by its own socket pair.
// Here libmosquitto is used by one thread only, an eventfd wakes it, every failure leads to
// the next attempt, and Stop is bounded.
//
// Threads: Start, Stop and the destructor on the owner's thread. Wake and status() on any
// thread at any time but while Start runs (a run's state outlives its Stop, until the next
// Start or the destructor). The handler is called on the client's thread only, one call at a time,
// never after Stop has returned; Publish, Subscribe, SetWill, Connect and connected() are for the
// handler's calls only (the client's thread). A handler must not wait for the owner's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/broker_url.h"
#include "platform/mqtt_secret.h"

struct MqttClientOptions {
    BrokerUrl broker;      // the user name, when any, is broker.user
    Secret password;       // empty: none (a password needs a user name)
    std::string caFile;    // mqtts: the CA certificates to trust (PEM); empty: the system's
    std::string certFile;  // mqtts: a client certificate (PEM) and its key; both or neither
    std::string keyFile;
    // MQTT 5 (with 3.1.1 for a broker that speaks only that); false: 3.1.1 from the start.
    bool mqtt5 = true;
    // MQTT 5: the largest message (a whole packet: header, topic and payload) the broker may
    // send this client; it drops larger ones for it instead, so they never reach this
    // process's memory. 0: no limit but the broker's own.
    std::size_t maxIncomingBytes = 0;
    int keepAliveSeconds = 10;
    // The last will: what the broker publishes for us when the connection ends without a
    // goodbye. Empty topic: none. QoS 0.
    std::string willTopic;
    std::string willPayload;
    bool willRetain = true;
    // False: no connection until the handler calls Connect() (when the will is known).
    bool connectAtStart = true;
    // Wake calls within this long of the last one that woke the client's thread wait, and
    // are served with the next (or about half an interval later, if none comes): fewer
    // wake-ups of the thread, each of which costs far more than the sending it does, for at
    // most one and a half intervals of delay. 0: each Wake is served at once.
    int64_t wakeIntervalMs = 0;
    // A socket just read waits this long before the thread looks at it again: a client that
    // follows many publishers then takes hundreds of messages a wake-up instead of one or two
    // (at 8000 messages a second, most of its CPU went to being woken), for at most this much
    // more delay on each. 0: each message is read the moment it arrives.
    int64_t readIntervalMs = 0;
    // The client thread's name in top -H and ps -L (at most 15 characters).
    std::string threadName = "orvane-mqtt";
};

enum class MqttState {
    kStopped,       // not started, or stopped
    kIdle,          // started without connecting (connectAtStart false)
    kConnecting,    // the first attempt is on its way
    kConnected,     // the broker accepted the connection
    kReconnecting,  // the broker is away or the attempt failed; the next one is due
    kRefused,       // the broker answered and refused (user name, password, identifier)
};

struct MqttStatus {
    MqttState state = MqttState::kStopped;
    // Why the client is not connected: "connection refused", "not authorised",
    // "TLS: certificate verify failed". Empty while connected. Never holds the password.
    std::string reason;
    uint64_t attempts = 0;  // connection attempts so far
    uint64_t connects = 0;  // attempts the broker accepted
    // The connection speaks MQTT 5 (false: 3.1.1, asked for or the broker's only one).
    bool mqtt5 = false;
};

// "connected", "reconnecting: connection refused", "refused: not authorised", ...
std::string MqttStatusText(const MqttStatus& status);

struct MqttMessage {
    const char* topic;
    const uint8_t* payload;  // valid for the duration of the call
    std::size_t size;
    bool retained;  // a retained message the broker held before we subscribed
};

class MqttClient;

class MqttHandler {
  public:
    virtual ~MqttHandler() = default;
    // The broker accepted a connection: subscribe here (subscriptions do not outlive it).
    virtual void OnConnected(MqttClient& client) {}
    // A connection the broker had accepted ended.
    virtual void OnDisconnected(MqttClient& client) {}
    // The broker acknowledged a subscription.
    virtual void OnSubscribed(MqttClient& client) {}
    virtual void OnMessage(MqttClient& client, const MqttMessage& message) {}
    // The broker turned away a message published with `confirm` (MQTT 5 only: a 3.1.1 broker
    // acknowledges what it drops): `reason` in words, "not authorised".
    virtual void OnRefused(MqttClient& client, const std::string& topic,
                           const std::string& reason) {}
    // Wake() was called since the last OnWake.
    virtual void OnWake(MqttClient& client) {}
    // About once a second, connected or not.
    virtual void OnTick(MqttClient& client) {}
    // Stop was called and the client is still connected: the last messages to send.
    virtual void OnStopping(MqttClient& client) {}
};

class MqttClient {
  public:
    // QoS 0 messages waiting in libmosquitto to be written: above this, Publish refuses (a
    // broker that stopped reading must not grow the program without end).
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;

    MqttClient();
    ~MqttClient();  // stops, if still running
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Sets the client up and starts its thread, which then connects (never blocking here on
    // the name lookup or the connection). False with a one-line `error` for options that
    // cannot work: a password without a user name, an unreadable CA file or certificate, a
    // certificate without its key.
    bool Start(MqttClientOptions options, MqttHandler& handler, std::string& error);
    // Sends what OnStopping publishes, says goodbye to the broker (so the will is not
    // published) and ends the thread, within about three seconds even when the thread is
    // stuck in a name lookup (it is then left to end alone, calling nothing). Safe to call
    // twice.
    void Stop();

    // Any thread: calls the handler's OnWake soon, on the client's thread.
    void Wake();
    // Any thread.
    MqttStatus status() const;

    // Handler calls only. Publishes at QoS 0; false when not connected or when more than
    // kMaxQueuedBytes wait to be written (the message is then dropped). With `confirm`, at
    // QoS 1, so the broker answers for it: a refusal comes to OnRefused.
    bool Publish(const std::string& topic, const void* payload, std::size_t size, bool retain,
                 bool confirm = false);
    // Subscribes at QoS 0; false when not connected.
    bool Subscribe(const std::string& pattern);
    // The will of the next connection.
    void SetWill(const std::string& topic, const std::string& payload, bool retain);
    // Connects now (or as soon as one attempt a second allows); for connectAtStart false.
    void Connect();
    bool connected() const;
    std::size_t queuedBytes() const;

  private:
    struct Core;
    void WakeNow();

    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};
