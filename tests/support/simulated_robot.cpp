#include "tests/support/simulated_robot.h"

#include <gtest/gtest.h>

SimulatedRobot::SimulatedRobot(const TestBroker& broker, const std::string& name,
                               const StreamOptions& stream)
    : m_source(stream) {
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = name;
    std::string error;
    EXPECT_TRUE(m_publisher.Start(options, error)) << error;
    SourceEnd end;
    EXPECT_TRUE(m_source.Start(*this, end)) << end.what;
}

void SimulatedRobot::Stop() {
    m_source.Stop();
    m_publisher.Stop();
}

MqttClientOptions ClientOf(const TestBroker& broker) {
    MqttClientOptions options;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(broker.url(), options.broker, error)) << error;
    return options;
}

StreamOptions RobotStream(int team, double volts, double drop) {
    StreamOptions s;
    s.team = team;
    s.batterySag = true;
    s.batteryFrom = volts;
    s.batteryTo = volts;
    s.drop = drop;
    return s;
}
