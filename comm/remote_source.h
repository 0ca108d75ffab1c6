// A robot's stream from an MQTT broker, as a ReadSource: it subscribes to orvane/<name>/reads
// (comm/remote_payload.h) and hands every read to its receiver with the publisher's time
// (unixTimeNs from the header) and its own arrival time (monotonicNs), so everything behind it
// works as for a port. Reads lost on the way (QoS 0) show as jumps in the sequence numbers,
// which are counted; the framer meets the missing bytes exactly as on a noisy line. A message
// that does not decode is counted and dropped.
//
// It never ends by itself: a broker that goes away is a device lost (state "reconnecting: ..."
// while the client tries again with back-off), a publisher that has gone (its status says
// "offline") or gone quiet is "no data", and a broker that refuses the login says so
// ("refused: not authorised") and is tried again with back-off too. It also follows
// orvane/+/status, so status() lists every robot the broker holds a status for, for a chooser.
//
// Threads: Start and Stop on the owner's thread (ReadSource's rules); the receiver is called
// on the MQTT client's thread; status() on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/read_source.h"
#include "comm/remote_directory.h"
#include "comm/remote_payload.h"
#include "platform/mqtt_client.h"

struct RemoteSourceOptions {
    MqttClientOptions client;  // broker, credentials, TLS
    std::string name;          // the robot to follow
    // No read for this long, with the publisher still online, is "no data".
    int64_t silenceNs = 3000000000;
    // Follow every robot's status (orvane/+/status) for status().names; false: only this
    // robot's, for a viewer of many robots that keeps one chooser rather than one each.
    bool listNames = true;
};

struct RemoteStatus {
    // "connecting", "receiving", "no data", "no data: publisher offline",
    // "reconnecting: connection refused", "refused: not authorised", "stopped".
    std::string state;
    std::string broker;  // "host:port"
    std::string name;
    std::string publisherState;  // what the publisher's last status said ("receiving", ...)
    uint64_t messages = 0;       // reads messages received and delivered
    uint64_t gaps = 0;           // jumps in their sequence numbers
    uint64_t lost = 0;           // messages the jumps skipped
    uint64_t malformed = 0;      // messages dropped because they did not decode
    uint64_t restarts = 0;       // times the publisher's sequence started again
    uint64_t attempts = 0;       // connection attempts so far (MqttStatus::attempts)
    bool hasDelay = false;
    int64_t delayNs = 0;  // the last message: arrival (wall clock) minus its header's time
    std::vector<RemoteName> names;  // sorted by name
};

// "45 ms behind", "1.2 s behind", "3 min behind"; "ahead" for a publisher whose clock runs
// ahead of ours.
std::string DelayText(int64_t delayNs);

class RemoteSource : public ReadSource, private MqttHandler {
  public:
    // The names a chooser lists, at most; more retained statuses are ignored.
    static constexpr std::size_t kMaxNames = RemoteNameList::kMaxNames;

    explicit RemoteSource(RemoteSourceOptions options);
    ~RemoteSource() override;
    RemoteSource(const RemoteSource&) = delete;
    RemoteSource& operator=(const RemoteSource&) = delete;

    // False for an invalid name or client options (error.what says why); the connection
    // itself is made on the client's thread, and its troubles show in status().
    bool Start(ReadReceiver& receiver, SourceEnd& error) override;
    void Stop() override;

    RemoteStatus status() const;

  private:
    void OnConnected(MqttClient& client) override;
    void OnDisconnected(MqttClient& client) override;
    void OnSubscribed(MqttClient& client) override;
    void OnMessage(MqttClient& client, const MqttMessage& message) override;
    void OnReads(const MqttMessage& message);
    void OnStatus(const std::string& name, const MqttMessage& message);

    RemoteSourceOptions m_options;
    std::string m_readsTopic;
    std::string m_broker;
    MqttClient m_client;
    std::shared_ptr<ReceiverGate> m_gate;

    mutable Mutex m_mutex;  // what status() reports, written by the client's thread
    int m_subscriptions GUARDED_BY(m_mutex) = 0;
    SequenceTracker m_sequences GUARDED_BY(m_mutex);
    uint64_t m_messages GUARDED_BY(m_mutex) = 0;
    uint64_t m_malformed GUARDED_BY(m_mutex) = 0;
    bool m_hasDelay GUARDED_BY(m_mutex) = false;
    int64_t m_delayNs GUARDED_BY(m_mutex) = 0;
    int64_t m_lastMessageNs GUARDED_BY(m_mutex) = 0;  // monotonic
    bool m_publisherOffline GUARDED_BY(m_mutex) = false;
    std::string m_publisherState GUARDED_BY(m_mutex);
    RemoteNameList m_names GUARDED_BY(m_mutex);
};
