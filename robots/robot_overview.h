// The overview of every robot on one broker: one connection of its own that follows every
// robot's status and reads (orvane/+/status, orvane/+/reads) into a RobotBoard, for the
// Robots window and `orvane-tool robots`. The reads are the robot's stream at a twentieth of
// the bytes of its packets topic, and a link of the board's own makes the same packets of
// them, so every rule (on a signal, the battery or the link's figures) gets what it watches.
//
// Alarms that fire or clear wait in a bounded queue (kMaxQueuedAlarms, the oldest dropped and
// counted) for the owner to take.
//
// Threads: Start and Stop on the owner's thread; the board is fed on the MQTT client's thread
// under a lock that snapshot() and TakeAlarms() take briefly on any thread. `rules` is called
// on the client's thread and must not wait for the owner's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "platform/mqtt_client.h"
#include "robots/robot_board.h"

class RobotOverview : private MqttHandler {
  public:
    static constexpr std::size_t kMaxQueuedAlarms = 256;
    // The client reads its socket at most this often (MqttClientOptions::readIntervalMs).
    static constexpr int64_t kReadIntervalMs = 100;

    struct Snapshot {
        MqttStatus connection;
        // The broker took both subscriptions: the statuses it holds are on their way, first.
        bool subscribed = false;
        std::vector<RobotRow> rows;  // worst first
        uint64_t malformedStatuses = 0;
        uint64_t malformedReads = 0;  // and topics of no valid robot name
        uint64_t ignoredRobots = 0;
        uint64_t droppedAlarms = 0;
        uint64_t statusMessages = 0;  // received so far, retained ones too
        uint64_t readsMessages = 0;
    };

    RobotOverview() = default;
    ~RobotOverview() override;
    RobotOverview(const RobotOverview&) = delete;
    RobotOverview& operator=(const RobotOverview&) = delete;

    // Connects to the broker of `client` (its will is ignored: a viewer leaves none) and
    // follows every robot. False with a one-line `error` for options that cannot work.
    bool Start(MqttClientOptions client, RobotBoard::RuleChooser rules, std::string& error);
    // Bounded, as MqttClient::Stop. Safe to call twice.
    void Stop();

    Snapshot snapshot() const;
    std::vector<RobotAlarm> TakeAlarms();

  private:
    void OnConnected(MqttClient& client) override;
    void OnDisconnected(MqttClient& client) override;
    void OnSubscribed(MqttClient& client) override;
    void OnMessage(MqttClient& client, const MqttMessage& message) override;
    void OnTick(MqttClient& client) override;
    void Queue(const RobotAlarm& alarm) REQUIRES(m_mutex);

    MqttClient m_client;

    mutable Mutex m_mutex;
    std::unique_ptr<RobotBoard> m_board GUARDED_BY(m_mutex);
    int m_subscriptions GUARDED_BY(m_mutex) = 0;
    uint64_t m_badTopics GUARDED_BY(m_mutex) = 0;
    uint64_t m_statusMessages GUARDED_BY(m_mutex) = 0;
    uint64_t m_readsMessages GUARDED_BY(m_mutex) = 0;
    std::deque<RobotAlarm> m_alarms GUARDED_BY(m_mutex);
    uint64_t m_droppedAlarms GUARDED_BY(m_mutex) = 0;
    std::string m_name;  // the client's thread: the name of the message in hand
};
