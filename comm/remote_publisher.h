// Publishes one robot's stream to an MQTT broker (comm/remote_payload.h has the topics): every
// read of the port on orvane/<name>/reads, every accepted packet as JSON on .../packets, the
// state and rates once a second (retained) on .../status, "offline" there when it stops, and
// "offline" as the connection's last will for when it vanishes.
//
// The receive path hands it each read (OnRead) and goes on: the read is copied into a bounded
// queue and the MQTT client's thread does everything else. It runs a link of its own over the
// reads, so it finds the accepted packets exactly where decode --csv finds them (their count,
// stream offset and time), and the team number that names the robot when no name was given;
// then it encodes and publishes. Before the broker has taken the connection (and, without a
// name, before the first accepted packet shows the team), the newest messages wait, up to
// kHeldMessages; the rest are dropped and counted, and viewers see the lost reads as a jump in
// the sequence numbers.
// Each run has a session of its own (comm/remote_payload.h), in every reads header and status.
// The first message on each topic of a connection goes at QoS 1, so an MQTT 5 broker that turns
// the topic away (an ACL) says so; the refusal is in stats(). The publisher follows its own
// status topic, and a live status of another session there is another publisher under the same
// name, also in stats(). Nothing it hears changes what it sends.
//
// Threads: Start, Stop and SetSourceState on the owner's thread; OnRead on the receive path
// (one thread at a time, between Start and Stop: stop the source first); stats() on any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/read_source.h"
#include "comm/remote_payload.h"
#include "link/dash_link.h"
#include "link/packet_feed.h"
#include "platform/mqtt_client.h"

struct PublisherOptions {
    // Broker, credentials and TLS; the publisher sets the will and when to connect itself.
    MqttClientOptions client;
    // The robot's name in the topics; empty: the team number of the first accepted packet.
    std::string name;
    // Reads that arrive within this long of the last sending wait for the next one and leave
    // with it: at the line rate (a read every 25 ms) 40 ms halves the client thread's
    // wake-ups, and with them its CPU (0.5% of a core to 0.28% on loopback), for one pass
    // (25 ms) of delay on every other read; less than a pass merges nothing. 0, the default,
    // sends each read the moment it arrives: a frame then reaches a remote dashboard's lamps
    // within 50 ms (p99) as it does a port's, where 40 ms of batching makes that 68 ms. A
    // venue's broker carrying many robots may take the CPU instead (orvane-tool publish
    // --batch-ms 40). See MqttClientOptions::wakeIntervalMs.
    int64_t batchMs = 0;
};

// Another publisher heard under this one's name.
enum class NameClash {
    kNone,
    kEarlier,  // one that started before this one: this one took a name in use
    kLater,    // one that started after this one
};

struct PublisherStats {
    std::string name;  // empty until known
    uint64_t session = 0;
    uint64_t reads = 0;
    uint64_t sent = 0;     // messages of every kind the client took
    uint64_t dropped = 0;  // reads that never reached the client (queue full, broker away)
    MqttStatus connection;
    // The first topic the broker refused and why, "orvane/1234/reads: not authorised";
    // empty: none refused (or a 3.1.1 broker, which does not say).
    std::string refusal;
    NameClash clash = NameClash::kNone;
};

class RemotePublisher : public ReadTap, private MqttHandler {
  public:
    // 1 MiB between the receive path and the client's thread: minutes of the line's 1920
    // bytes a second, so only a client thread stuck for that long loses reads here.
    static constexpr std::size_t kQueueBytes = std::size_t{1} << 20;
    // Messages kept while there is no connection: about two seconds of the stream.
    static constexpr std::size_t kHeldMessages = 256;

    RemotePublisher();
    ~RemotePublisher() override;  // stops, if still running
    RemotePublisher(const RemotePublisher&) = delete;
    RemotePublisher& operator=(const RemotePublisher&) = delete;

    // Validates the name and starts the client. False with a one-line `error`.
    bool Start(PublisherOptions options, std::string& error);
    // Publishes what is queued and "offline", says goodbye and stops the client (bounded).
    void Stop();

    // Receive path (a read tap of the session, or a tool's receiver): one read, as the
    // source delivered it. Never waits for the network.
    void OnRead(const SourceRead& read) override;
    // What the status says the source is doing ("device lost, reconnecting"); empty: what
    // the stream shows ("receiving" while packets come, else "no data").
    void SetSourceState(const std::string& state);
    PublisherStats stats() const;

  private:
    struct QueuedRead {
        int64_t unixTimeNs;
        int64_t monotonicNs;
        uint64_t sequence;
        uint32_t count;
    };
    enum Leaf : int { kReads, kPackets, kStatus, kLeaves };
    struct Held {
        Leaf leaf;
        std::vector<uint8_t> payload;
    };

    // The client's thread.
    void OnConnected(MqttClient& client) override;
    void OnMessage(MqttClient& client, const MqttMessage& message) override;
    void OnRefused(MqttClient& client, const std::string& topic,
                   const std::string& reason) override;
    void OnWake(MqttClient& client) override;
    void OnTick(MqttClient& client) override;
    void OnStopping(MqttClient& client) override;
    // The status and what was held, once a connection is up.
    void SendFirst(MqttClient& client);
    void Drain(MqttClient& client);
    void Process(MqttClient& client, const QueuedRead& read, const uint8_t* bytes);
    void Send(MqttClient& client, Leaf leaf, const void* payload, std::size_t size);
    // The name and its topics (the owner's thread before Start, or the client's).
    void SetName(const std::string& name);
    void Named(MqttClient& client, int team);
    void PublishStatus(MqttClient& client);

    MqttClient m_client;

    mutable Mutex m_mutex;  // the queue between the receive path and the client's thread
    std::vector<uint8_t> m_queue GUARDED_BY(m_mutex);  // QueuedRead + bytes, one after another
    uint64_t m_nextSequence GUARDED_BY(m_mutex) = 1;
    bool m_running GUARDED_BY(m_mutex) = false;
    std::string m_sourceState GUARDED_BY(m_mutex);
    std::string m_name GUARDED_BY(m_mutex);
    std::string m_refusal GUARDED_BY(m_mutex);
    NameClash m_clash GUARDED_BY(m_mutex) = NameClash::kNone;

    std::atomic<uint64_t> m_reads{0};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_dropped{0};

    // The client's thread only (and the owner's before Start).
    std::vector<uint8_t> m_taken;
    NullSink m_sink;
    DashLink m_link{m_sink};
    PacketFeed m_feed{m_link};
    bool m_named = false;
    uint64_t m_session = 0;
    std::string m_topics[kLeaves];   // "orvane/<name>/reads", ...
    bool m_confirmed[kLeaves] = {};  // the leaf's first message of this connection went out
    bool m_firstUnsent = false;      // connected, and the status and the held messages wait
    std::deque<Held> m_held;
    std::vector<uint8_t> m_message;
    std::string m_json;
    bool m_haveFirstTime = false;
    int64_t m_firstTimeNs = 0;
    int m_team = -1;
    int m_channel = -1;
    uint64_t m_bytesThisSecond = 0;
    uint64_t m_packetsThisSecond = 0;
};
