// A robot publishing to a test broker, in the test's own process: the simulator's stream
// (with the battery, team and faults a test asks for) read by read at the line rate into a
// remote publisher, as `orvane-tool publish` does with a port. Owner's thread: make, Stop.
#pragma once

#include <string>

#include "comm/remote_publisher.h"
#include "tests/support/mqtt_broker.h"
#include "tools/publish_sources.h"

class SimulatedRobot : public ReadReceiver {
  public:
    SimulatedRobot(const TestBroker& broker, const std::string& name, const StreamOptions& stream);
    ~SimulatedRobot() override { Stop(); }
    // Ends the stream and says "offline", as a publisher that is stopped does.
    void Stop();

    void OnRead(const SourceRead& read) override { m_publisher.OnRead(read); }
    void OnSourceEnded(const SourceEnd&) override {}

  private:
    RemotePublisher m_publisher;
    SimulatedSource m_source;
};

// The options of the test broker's clients.
MqttClientOptions ClientOf(const TestBroker& broker);
// A stream of team `team` whose battery stays at `volts`, dropping frames with `drop`.
StreamOptions RobotStream(int team, double volts, double drop = 0);
