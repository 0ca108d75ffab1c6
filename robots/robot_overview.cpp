#include "robots/robot_overview.h"

#include <utility>

#include "comm/remote_payload.h"
#include "platform/clock.h"

RobotOverview::~RobotOverview() { Stop(); }

bool RobotOverview::Start(MqttClientOptions client, RobotBoard::RuleChooser rules,
                          std::string& error) {
    Stop();
    {
        MutexLock lock(m_mutex);
        m_board = std::make_unique<RobotBoard>(
            std::move(rules), [this](const RobotAlarm& alarm) NO_THREAD_SAFETY_ANALYSIS {
                // Called by the board,
                // under the lock.
                Queue(alarm);
            });
        m_subscriptions = 0;
        m_badTopics = 0;
        m_statusMessages = 0;
        m_readsMessages = 0;
        m_alarms.clear();
        m_droppedAlarms = 0;
    }
    client.willTopic.clear();
    client.connectAtStart = true;
    client.threadName = "orvane-robots";
    // Thousands of messages a second (forty reads a robot at the line rate): taken in tenths
    // of a second, not one wake-up each. The overview shows them once a second.
    client.readIntervalMs = kReadIntervalMs;
    // No message larger than a reads message can be is sent here (MQTT 5).
    client.maxIncomingBytes = kMaxReadsPacket;
    return m_client.Start(std::move(client), *this, error);
}

void RobotOverview::Stop() { m_client.Stop(); }

RobotOverview::Snapshot RobotOverview::snapshot() const {
    Snapshot snapshot;
    snapshot.connection = m_client.status();
    const int64_t now = MonotonicNs();
    MutexLock lock(m_mutex);
    snapshot.subscribed =
        m_subscriptions >= 2 && snapshot.connection.state == MqttState::kConnected;
    if (m_board == nullptr) return snapshot;
    snapshot.rows = m_board->Rows(now);
    snapshot.malformedStatuses = m_board->malformedStatuses();
    snapshot.malformedReads = m_board->malformedReads() + m_badTopics;
    snapshot.ignoredRobots = m_board->ignoredRobots();
    snapshot.droppedAlarms = m_droppedAlarms;
    snapshot.statusMessages = m_statusMessages;
    snapshot.readsMessages = m_readsMessages;
    return snapshot;
}

std::vector<RobotAlarm> RobotOverview::TakeAlarms() {
    MutexLock lock(m_mutex);
    std::vector<RobotAlarm> taken(std::make_move_iterator(m_alarms.begin()),
                                  std::make_move_iterator(m_alarms.end()));
    m_alarms.clear();
    return taken;
}

void RobotOverview::Queue(const RobotAlarm& alarm) {
    if (m_alarms.size() >= kMaxQueuedAlarms) {
        m_alarms.pop_front();
        ++m_droppedAlarms;
    }
    m_alarms.push_back(alarm);
}

void RobotOverview::OnConnected(MqttClient& client) {
    {
        MutexLock lock(m_mutex);
        m_subscriptions = 0;
    }
    client.Subscribe(AllStatusTopics());
    client.Subscribe(RemoteTopic("+", kReadsLeaf));
}

void RobotOverview::OnDisconnected(MqttClient&) {
    MutexLock lock(m_mutex);
    m_subscriptions = 0;
}

void RobotOverview::OnSubscribed(MqttClient&) {
    MutexLock lock(m_mutex);
    ++m_subscriptions;
}

void RobotOverview::OnMessage(MqttClient&, const MqttMessage& message) {
    const int64_t now = MonotonicNs();
    const bool reads = RemoteNameOfTopic(message.topic, kReadsLeaf, m_name);
    const bool status = !reads && RemoteNameOfTopic(message.topic, kStatusLeaf, m_name);
    MutexLock lock(m_mutex);
    if (m_board == nullptr) return;
    if (reads) {
        ++m_readsMessages;
        m_board->OnReads(m_name, message.payload, message.size, message.retained, now);
    } else if (status) {
        ++m_statusMessages;
        m_board->OnStatus(m_name, message.payload, message.size, message.retained, now);
    } else {
        ++m_badTopics;
    }
}

void RobotOverview::OnTick(MqttClient&) {
    const int64_t now = MonotonicNs();
    MutexLock lock(m_mutex);
    if (m_board != nullptr) m_board->OnClock(now);
}
