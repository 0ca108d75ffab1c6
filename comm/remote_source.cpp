#include "comm/remote_source.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/clock.h"

// The unit is chosen before rounding, so 200 s gives "3 min behind", while 999,999,999 ns still
// falls in the first band and prints "1000 ms behind". Minutes run up to 48 hours.
std::string DelayText(int64_t delayNs) {
    char text[64];
    const bool ahead = delayNs < 0;
    // In doubles: a hostile header time may be anything, and the text only needs three digits.
    const double ns = ahead ? -static_cast<double>(delayNs) : static_cast<double>(delayNs);
    const char* const side = ahead ? "ahead" : "behind";
    if (ns < 1e9) {
        std::snprintf(text, sizeof text, "%.0f ms %s", ns / 1e6, side);
    } else if (ns < 60e9) {
        std::snprintf(text, sizeof text, "%.1f s %s", ns / 1e9, side);
    } else if (ns < 3600e9 * 48) {
        std::snprintf(text, sizeof text, "%.0f min %s", ns / 60e9, side);
    } else {
        std::snprintf(text, sizeof text, "%.0f days %s", ns / 86400e9, side);
    }
    return text;
}

// The topic and broker text read m_options, not the moved-from parameter, which works because
// m_options is declared first in the class.
RemoteSource::RemoteSource(RemoteSourceOptions options)
    : m_options(std::move(options)),
      m_readsTopic(RemoteTopic(m_options.name, kReadsLeaf)),
      m_broker(BrokerHostPort(m_options.client.broker)) {}

RemoteSource::~RemoteSource() { Stop(); }

bool RemoteSource::Start(ReadReceiver& receiver, SourceEnd& error) {
    if (!IsValidRemoteName(m_options.name)) {
        error = {EINVAL,
                 "'" + m_options.name + "' is no robot name (1 to 64 of A-Z a-z 0-9 . _ -)"};
        return false;
    }
    {
        MutexLock lock(m_mutex);
        m_subscriptions = 0;
        m_sequences = SequenceTracker();
        m_sessions = PublisherSessions();
        m_stamps = StampCheck();
        m_retimed = 0;
        m_messages = 0;
        m_malformed = 0;
        m_hasDelay = false;
        m_lastMessageNs = 0;
        m_publisherOffline = false;
        m_publisherState.clear();
        m_haveStatusReads = false;
        m_readSinceStatus = false;
        m_names.Clear();
        m_names.Keep(m_options.name);
    }
    m_gate = std::make_shared<ReceiverGate>(receiver);
    MqttClientOptions client = m_options.client;
    client.willTopic.clear();  // a viewer leaves no will: its going means nothing to others
    client.connectAtStart = true;
    client.threadName = "orvane-remote";
    client.maxIncomingBytes = kMaxReadsPacket;
    std::string message;
    if (!m_client.Start(std::move(client), *this, message)) {
        m_gate.reset();
        error = {EINVAL, message};
        return false;
    }
    return true;
}

void RemoteSource::Stop() {
    // The gate is null if Start never succeeded or Stop already ran. It is released only after the
    // client has stopped, since OnReads may still be using it until then.
    if (m_gate != nullptr) m_gate->Close();  // no receiver call from here on
    m_client.Stop();
    m_gate.reset();
}

RemoteStatus RemoteSource::status() const {
    RemoteStatus status;
    status.broker = m_broker;
    status.name = m_options.name;
    const MqttStatus connection = m_client.status();
    const int64_t now = ClockNs(CLOCK_MONOTONIC);
    MutexLock lock(m_mutex);
    if (connection.state != MqttState::kConnected) {
        status.state = MqttStatusText(connection);
    } else if (m_subscriptions < 2) {
        status.state = "connecting";
    } else if (m_sessions.clash(now)) {
        status.state = "name clash: two publishers send as " + m_options.name;
    } else if (m_publisherOffline) {
        status.state = "no data: publisher offline";
    } else if (m_messages == 0 || now - m_lastMessageNs > m_options.silenceNs) {
        const bool counting = m_haveStatusReads && m_statusReads > m_statusReadsBase;
        status.state = counting ? kReadsRefusedState : "no data";
    } else {
        status.state = "receiving";
    }
    status.publisherState = m_publisherState;
    status.messages = m_messages;
    status.gaps = m_sequences.gaps();
    status.lost = m_sequences.lost();
    status.restarts = m_sequences.restarts();
    status.clashes = m_sessions.clashes();
    status.retimed = m_retimed;
    status.malformed = m_malformed;
    status.attempts = connection.attempts;
    status.connects = connection.connects;
    status.hasDelay = m_hasDelay;
    status.delayNs = m_delayNs;
    status.names = m_names.names();
    status.namesCut = m_names.cut();
    return status;
}

void RemoteSource::OnConnected(MqttClient& client) {
    {
        MutexLock lock(m_mutex);
        m_subscriptions = 0;
    }
    client.Subscribe(m_readsTopic);
    // Either filter covers this robot's own status, so the number of subscriptions stays two.
    client.Subscribe(m_options.listNames ? AllStatusTopics()
                                         : RemoteTopic(m_options.name, kStatusLeaf));
}

void RemoteSource::OnDisconnected(MqttClient&) {
    MutexLock lock(m_mutex);
    m_subscriptions = 0;
}

void RemoteSource::OnSubscribed(MqttClient&) {
    MutexLock lock(m_mutex);
    ++m_subscriptions;
}

void RemoteSource::OnMessage(MqttClient&, const MqttMessage& message) {
    if (message.topic == m_readsTopic) {
        OnReads(message);
        return;
    }
    std::string name;
    if (RemoteNameOfTopic(message.topic, kStatusLeaf, name)) {
        OnStatus(name, message);
        return;
    }
    // orvane/+/status also matches names that are no valid robot names: not ours to show.
    MutexLock lock(m_mutex);
    ++m_malformed;
}

void RemoteSource::OnReads(const MqttMessage& message) {
    ReadsMessage read;
    if (DecodeReadsMessage(message.payload, message.size, read) != ReadsError::kNone) {
        MutexLock lock(m_mutex);
        ++m_malformed;
        return;
    }
    const int64_t arrivedNs = ClockNs(CLOCK_MONOTONIC);
    const int64_t realNs = ClockNs(CLOCK_REALTIME);
    int64_t timeNs = 0;
    bool restarted = false;
    {
        MutexLock lock(m_mutex);
        if (!m_sessions.Note(read.session, arrivedNs)) return;  // the other publisher's
        const SequenceTracker::Step step = m_sequences.Note(read.sequence, read.session);
        if (step == SequenceTracker::Step::kRepeat) return;
        restarted = step == SequenceTracker::Step::kRestart;
        if (restarted) m_stamps.Reset();
        bool replaced = false;
        timeNs = m_stamps.Check(read.unixTimeNs, realNs, arrivedNs, replaced);
        m_retimed += replaced;
        ++m_messages;
        m_lastMessageNs = arrivedNs;
        // Wrapping arithmetic: the stamp may be any that StampCheck lets through.
        m_delayNs =
            static_cast<int64_t>(static_cast<uint64_t>(realNs) - static_cast<uint64_t>(timeNs));
        m_hasDelay = true;
        m_publisherOffline = false;  // it is sending, whatever its last status said
        m_readSinceStatus = true;
    }
    const SourceRead delivered{read.bytes, read.count, timeNs, arrivedNs};
    m_gate->Pass([&](ReadReceiver& receiver) {
        if (restarted) receiver.OnStreamRestarted();
        receiver.OnRead(delivered);
    });
}

void RemoteSource::OnStatus(const std::string& name, const MqttMessage& message) {
    StatusFields fields;
    const StatusKind kind = ParseStatusPayload(message.payload, message.size, fields);
    const int64_t now = ClockNs(CLOCK_MONOTONIC);
    MutexLock lock(m_mutex);
    if (kind == StatusKind::kMalformed) {
        ++m_malformed;
        return;
    }
    m_names.Note(name, kind, !message.retained);
    if (name == m_options.name) OnOwnStatus(kind, fields, message.retained, now);
}

void RemoteSource::OnOwnStatus(StatusKind kind, const StatusFields& fields, bool retained,
                               int64_t nowNs) {
    // A retained status may be a publisher's that died a moment ago: it says nothing of who
    // runs now.
    if (kind == StatusKind::kOnline && !retained && !m_sessions.Note(fields.session, nowNs)) {
        return;  // the other publisher's, of a clash
    }
    m_publisherOffline = kind != StatusKind::kOnline;
    m_publisherState = fields.state;
    if (kind != StatusKind::kOnline || !fields.hasReads) return;
    if (!m_haveStatusReads || m_readSinceStatus || fields.reads < m_statusReads) {
        m_statusReadsBase = fields.reads;
    }
    m_haveStatusReads = true;
    m_statusReads = fields.reads;
    m_readSinceStatus = false;
}
