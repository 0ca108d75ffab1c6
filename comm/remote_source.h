// A robot's stream from an MQTT broker, as a ReadSource: it subscribes to orvane/<name>/reads
// (comm/remote_payload.h) and hands every read to its receiver with the publisher's time
// (unixTimeNs from the header) and its own arrival time (monotonicNs), so everything behind it
// works as for a port. Reads lost on the way (QoS 0) show as jumps in the sequence numbers,
// which are counted; the framer meets the missing bytes exactly as on a noisy line. A message
// that does not decode is counted and dropped; one larger than a reads message can be is
// never sent to it (the broker is told the largest it takes, MQTT 5).
// The publisher's session (comm/remote_checks.h) tells a publisher that started again, which
// the receiver learns (OnStreamRestarted) before its first read, from reads lost; two
// publishers under the name are a name clash, said in the state, and only the older one's
// reads are passed on. A time stamp no clock could have made is counted and replaced by the
// time the read arrived.
//
// It never ends by itself: a broker that goes away is a device lost (state "reconnecting: ..."
// while the client tries again with back-off), a publisher that has gone (its status says
// "offline") or gone quiet is "no data", and a broker that refuses the login says so
// ("refused: not authorised") and is tried again with back-off too. A publisher whose status
// counts reads while none arrive here is told apart (the broker drops them: an ACL). It also
// follows orvane/+/status, so status() lists the robots the broker holds a status for, for a
// chooser.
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
#include "comm/remote_checks.h"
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

// The state of a publisher whose status counts reads while none arrive.
inline constexpr char kReadsRefusedState[] =
    "the publisher is receiving but no reads arrive (refused by the broker?)";

struct RemoteStatus {
    // "connecting", "receiving", "no data", "no data: publisher offline",
    // "reconnecting: connection refused", "refused: not authorised", "stopped",
    // kReadsRefusedState, "name clash: two publishers send as NAME".
    std::string state;
    std::string broker;  // "host:port"
    std::string name;
    std::string publisherState;  // what the publisher's last status said ("receiving", ...)
    uint64_t messages = 0;       // reads messages received and delivered
    uint64_t gaps = 0;           // jumps in their sequence numbers
    uint64_t lost = 0;           // messages the jumps skipped
    uint64_t malformed = 0;      // messages dropped because they did not decode
    uint64_t restarts = 0;       // times the publisher started again (a new session)
    uint64_t clashes = 0;        // times a second publisher was heard under the name
    uint64_t retimed = 0;        // reads whose time stamp was replaced by their arrival
    uint64_t attempts = 0;       // connection attempts so far (MqttStatus::attempts)
    uint64_t connects = 0;       // attempts the broker accepted
    bool hasDelay = false;
    int64_t delayNs = 0;  // the last message: arrival (wall clock) minus its header's time
    std::vector<RemoteName> names;  // sorted by name
    bool namesCut = false;          // more robots than `names` holds (the most active)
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
    // The robot's own status: its liveness and the reads it says it took.
    void OnOwnStatus(StatusKind kind, const StatusFields& fields, bool retained, int64_t nowNs)
        REQUIRES(m_mutex);

    RemoteSourceOptions m_options;
    std::string m_readsTopic;
    std::string m_broker;
    MqttClient m_client;
    std::shared_ptr<ReceiverGate> m_gate;

    mutable Mutex m_mutex;  // what status() reports, written by the client's thread
    int m_subscriptions GUARDED_BY(m_mutex) = 0;
    SequenceTracker m_sequences GUARDED_BY(m_mutex);
    PublisherSessions m_sessions GUARDED_BY(m_mutex);
    StampCheck m_stamps GUARDED_BY(m_mutex);
    uint64_t m_retimed GUARDED_BY(m_mutex) = 0;
    uint64_t m_messages GUARDED_BY(m_mutex) = 0;
    uint64_t m_malformed GUARDED_BY(m_mutex) = 0;
    bool m_hasDelay GUARDED_BY(m_mutex) = false;
    int64_t m_delayNs GUARDED_BY(m_mutex) = 0;
    int64_t m_lastMessageNs GUARDED_BY(m_mutex) = 0;  // monotonic
    bool m_publisherOffline GUARDED_BY(m_mutex) = false;
    std::string m_publisherState GUARDED_BY(m_mutex);
    // The reads the publisher's statuses counted: at the first status since a read arrived
    // here (or since the start), and at the last.
    bool m_haveStatusReads GUARDED_BY(m_mutex) = false;
    uint64_t m_statusReadsBase GUARDED_BY(m_mutex) = 0;
    uint64_t m_statusReads GUARDED_BY(m_mutex) = 0;
    bool m_readSinceStatus GUARDED_BY(m_mutex) = false;
    RemoteNameList m_names GUARDED_BY(m_mutex);
};
