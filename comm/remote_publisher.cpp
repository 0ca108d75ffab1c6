#include "comm/remote_publisher.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "link/dash_packet.h"
#include "platform/clock.h"

namespace {

// a - b without signed overflow, for times that come from files and other machines.
int64_t Difference(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

RemotePublisher::RemotePublisher() = default;

RemotePublisher::~RemotePublisher() { Stop(); }

bool RemotePublisher::Start(PublisherOptions options, std::string& error) {
    if (!options.name.empty() && !IsValidRemoteName(options.name)) {
        error =
            "'" + options.name + "' is no robot name for the topics (1 to 64 of A-Z a-z 0-9 . _ -)";
        return false;
    }
    // The client's thread is not running yet: its state is set up here.
    m_link.Init();
    m_link.ResetStats();
    m_held.clear();
    m_firstUnsent = false;
    m_haveFirstTime = false;
    m_team = -1;
    m_channel = -1;
    m_bytesThisSecond = 0;
    m_packetsThisSecond = 0;
    m_feed.Reset();
    m_session = NewPublisherSession(RealtimeNs(), std::random_device{}());
    m_taken.reserve(kQueueBytes);
    MqttClientOptions client = std::move(options.client);
    client.wakeIntervalMs = options.batchMs;
    client.threadName = "orvane-publish";
    m_named = false;
    {
        MutexLock lock(m_mutex);
        m_name.clear();
        m_refusal.clear();
        m_clash = NameClash::kNone;
    }
    if (!options.name.empty()) {
        SetName(options.name);
        client.willTopic = m_topics[kStatus];
        client.willPayload = kOfflinePayload;
        client.willRetain = true;
    }
    // Without a name the will is not known yet: the connection waits for the team number.
    client.connectAtStart = m_named;
    {
        MutexLock lock(m_mutex);
        m_queue.clear();
        m_queue.reserve(kQueueBytes);
        m_nextSequence = 1;
        m_running = true;
    }
    m_reads.store(0);
    m_sent.store(0);
    m_dropped.store(0);
    if (!m_client.Start(std::move(client), *this, error)) {
        MutexLock lock(m_mutex);
        m_running = false;
        return false;
    }
    return true;
}

void RemotePublisher::Stop() {
    {
        MutexLock lock(m_mutex);
        m_running = false;
    }
    m_client.Stop();  // its thread drains the queue and says "offline" first (OnStopping)
}

void RemotePublisher::OnRead(const SourceRead& read) {
    {
        MutexLock lock(m_mutex);
        if (!m_running) return;
        m_reads.fetch_add(1, std::memory_order_relaxed);
        // A read longer than one message holds (no serial read is) goes out in pieces; an
        // empty one as one empty message.
        uint32_t at = 0;
        do {
            const uint32_t count =
                std::min<uint32_t>(read.count - at, static_cast<uint32_t>(kMaxReadBytes));
            const QueuedRead header{read.unixTimeNs, read.monotonicNs, m_nextSequence++, count};
            const std::size_t needed = sizeof header + count;
            if (m_queue.size() + needed > kQueueBytes) {
                // The client's thread has been stuck for minutes; the sequence number is used
                // up all the same, so viewers see the loss.
                m_dropped.fetch_add(1, std::memory_order_relaxed);
            } else {
                const std::size_t end = m_queue.size();
                m_queue.resize(end + needed);  // within the reserved capacity
                std::memcpy(m_queue.data() + end, &header, sizeof header);
                if (count != 0) {
                    std::memcpy(m_queue.data() + end + sizeof header, read.bytes + at, count);
                }
            }
            at += count;
        } while (at < read.count);
    }
    m_client.Wake();
}

void RemotePublisher::SetSourceState(const std::string& state) {
    MutexLock lock(m_mutex);
    m_sourceState = state;
}

PublisherStats RemotePublisher::stats() const {
    PublisherStats stats;
    {
        MutexLock lock(m_mutex);
        stats.name = m_name;
        stats.refusal = m_refusal;
        stats.clash = m_clash;
    }
    stats.session = m_session;
    stats.reads = m_reads.load(std::memory_order_relaxed);
    stats.sent = m_sent.load(std::memory_order_relaxed);
    stats.dropped = m_dropped.load(std::memory_order_relaxed);
    stats.connection = m_client.status();
    return stats;
}

void RemotePublisher::OnConnected(MqttClient& client) {
    for (bool& confirmed : m_confirmed) confirmed = false;
    // Before its own status goes out, so the broker's answer to the subscription is whatever
    // was there before.
    client.Subscribe(m_topics[kStatus]);
    // The first messages leave from the next wake-up, not from inside the library's connect
    // callback: a confirmed (QoS 1) message published there takes the library's own locks in
    // another order than one published from a wake-up. With one thread that cannot deadlock,
    // but ThreadSanitizer rightly sees the cycle.
    m_firstUnsent = true;
    client.Wake();
}

void RemotePublisher::SendFirst(MqttClient& client) {
    if (!m_firstUnsent) return;
    m_firstUnsent = false;
    PublishStatus(client);
    // What waited for the connection goes first, in its order.
    std::deque<Held> held;
    held.swap(m_held);
    for (const Held& h : held) Send(client, h.leaf, h.payload.data(), h.payload.size());
}

void RemotePublisher::OnMessage(MqttClient&, const MqttMessage& message) {
    // A retained status may be that of a publisher that died a moment ago (its will is
    // published only when the broker notices); a live one is a publisher that runs now.
    if (message.retained || message.topic != m_topics[kStatus]) return;
    StatusFields fields;
    if (ParseStatusPayload(message.payload, message.size, fields) != StatusKind::kOnline ||
        fields.session == 0 || fields.session == m_session) {
        return;
    }
    MutexLock lock(m_mutex);
    if (m_clash == NameClash::kNone) {
        m_clash = fields.session < m_session ? NameClash::kEarlier : NameClash::kLater;
    }
}

void RemotePublisher::OnRefused(MqttClient&, const std::string& topic, const std::string& reason) {
    MutexLock lock(m_mutex);
    if (m_refusal.empty()) m_refusal = topic + ": " + reason;
}

void RemotePublisher::OnWake(MqttClient& client) {
    SendFirst(client);
    Drain(client);
}

void RemotePublisher::OnTick(MqttClient& client) {
    SendFirst(client);
    Drain(client);
    if (m_named && client.connected()) PublishStatus(client);
    m_bytesThisSecond = 0;
    m_packetsThisSecond = 0;
}

void RemotePublisher::OnStopping(MqttClient& client) {
    SendFirst(client);
    Drain(client);  // the source has stopped: this is the last of the stream
    if (m_named && client.connected()) {
        client.Publish(m_topics[kStatus], kOfflinePayload, std::strlen(kOfflinePayload), true);
    }
}

void RemotePublisher::Drain(MqttClient& client) {
    {
        MutexLock lock(m_mutex);
        m_taken.swap(m_queue);  // m_taken was empty: the receive path gets its buffer back
    }
    for (std::size_t at = 0; at < m_taken.size();) {
        QueuedRead read;
        std::memcpy(&read, m_taken.data() + at, sizeof read);
        at += sizeof read;
        Process(client, read, m_taken.data() + at);
        at += read.count;
    }
    m_taken.clear();
}

void RemotePublisher::Process(MqttClient& client, const QueuedRead& read, const uint8_t* bytes) {
    EncodeReadsMessage(read.unixTimeNs, read.sequence, m_session, bytes, read.count, m_message);
    Send(client, kReads, m_message.data(), m_message.size());
    m_bytesThisSecond += read.count;
    if (!m_haveFirstTime) {
        m_firstTimeNs = read.unixTimeNs;
        m_haveFirstTime = true;
    }
    // The receive path's bookkeeping, as the dashboard's reader does it.
    m_link.NoteRead(read.count);
    m_link.SetReceiveTime(read.monotonicNs);
    m_feed.Feed(bytes, read.count, [&](const uint8_t* packet, long long index, long long offset) {
        ++m_packetsThisSecond;
        m_team = TeamNumber(packet);
        m_channel = Channel(packet);
        if (!m_named) Named(client, m_team);
        m_json.clear();
        const PacketPlace place{index, offset, true, Difference(read.unixTimeNs, m_firstTimeNs),
                                read.unixTimeNs};
        AppendPacketJson(packet, place, m_json);
        Send(client, kPackets, m_json.data(), m_json.size());
    });
}

void RemotePublisher::Send(MqttClient& client, Leaf leaf, const void* payload, std::size_t size) {
    if (m_named && client.connected() && !m_firstUnsent) {
        const bool confirm = !m_confirmed[leaf];
        m_confirmed[leaf] = true;
        if (client.Publish(m_topics[leaf], payload, size, leaf == kStatus, confirm)) {
            m_sent.fetch_add(1, std::memory_order_relaxed);
        } else if (leaf == kReads) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    if (leaf == kStatus) return;  // a status is of its moment: it never waits
    const auto* bytes = static_cast<const uint8_t*>(payload);
    m_held.push_back({leaf, std::vector<uint8_t>(bytes, bytes + size)});
    if (m_held.size() > kHeldMessages) {
        if (m_held.front().leaf == kReads) m_dropped.fetch_add(1, std::memory_order_relaxed);
        m_held.pop_front();
    }
}

void RemotePublisher::SetName(const std::string& name) {
    m_topics[kReads] = RemoteTopic(name, kReadsLeaf);
    m_topics[kPackets] = RemoteTopic(name, kPacketsLeaf);
    m_topics[kStatus] = RemoteTopic(name, kStatusLeaf);
    m_named = true;
    MutexLock lock(m_mutex);
    m_name = name;
}

void RemotePublisher::Named(MqttClient& client, int team) {
    SetName(std::to_string(team));
    client.SetWill(m_topics[kStatus], kOfflinePayload, true);
    client.Connect();
}

void RemotePublisher::PublishStatus(MqttClient& client) {
    PublisherStatus status;
    {
        MutexLock lock(m_mutex);
        status.state = m_sourceState;
    }
    if (status.state.empty()) status.state = m_packetsThisSecond > 0 ? "receiving" : "no data";
    status.team = m_team;
    status.channel = m_channel;
    status.packetsPerSecond = m_packetsThisSecond;
    status.bytesPerSecond = m_bytesThisSecond;
    status.reads = m_reads.load(std::memory_order_relaxed);
    status.dropped = m_dropped.load(std::memory_order_relaxed);
    for (int i = 0; i < kStatCount; ++i) status.stats[i] = m_link.Stat(i);
    status.session = m_session;
    status.unixTimeNs = RealtimeNs();
    const std::string json = EncodeStatusJson(status);
    Send(client, kStatus, json.data(), json.size());
}
