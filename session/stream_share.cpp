#include "session/stream_share.h"

#include <utility>

std::string ShareStatusSuffix(const PublisherStats& stats) {
    switch (stats.connection.state) {
        case MqttState::kStopped:
            return "";
        case MqttState::kIdle:
            return " \u00b7 sharing: waiting for a packet";
        case MqttState::kConnecting:
            return " \u00b7 sharing: connecting";
        case MqttState::kConnected:
            return " \u00b7 sharing as " + stats.name;
        case MqttState::kReconnecting:
            return " \u00b7 sharing: reconnecting";
        case MqttState::kRefused:
            return " \u00b7 sharing: refused";
    }
    return "";
}

StreamShare::~StreamShare() { Stop(); }

bool StreamShare::Start(PublisherOptions options, const RemoteWatch& watched, std::string& error) {
    const std::string broker = BrokerHostPort(options.client.broker);
    if (watched.active() && watched.broker() == broker &&
        (options.name.empty() || options.name == watched.name())) {
        error = "the stream watched here comes from " + broker + " as " + watched.name() +
                "; sharing it there under that name would send it back to itself";
        return false;
    }
    Stop();
    m_broker = BrokerHostPort(options.client.broker);
    m_requestedName = options.name;
    m_loggedState.clear();
    if (!m_publisher.Start(std::move(options), error)) return false;
    m_active = true;
    return true;
}

bool StreamShare::WouldWatchItself(const RemoteSourceOptions& options, std::string& error) const {
    const std::string broker = BrokerHostPort(options.client.broker);
    if (!m_active || m_broker != broker ||
        (!m_requestedName.empty() && m_requestedName != options.name))
        return false;
    error = "this dashboard shares its stream as " +
            (m_requestedName.empty() ? std::string("its team number") : m_requestedName) + " on " +
            broker + "; watching it would send it back to itself";
    return true;
}

void StreamShare::Stop() {
    if (!m_active) return;
    m_publisher.Stop();
    m_active = false;
}

void StreamShare::SetSourceState(PortState state) {
    m_publisher.SetSourceState(state == PortState::kOpen     ? ""
                               : state == PortState::kLost   ? "device lost, reconnecting"
                               : state == PortState::kFailed ? "port failed"
                                                             : "closed");
}

bool StreamShare::StateChanged(const PublisherStats& stats, std::string& words) {
    std::string now = MqttStatusText(stats.connection);
    // The name is part of the compared text, so a changed name is reported too.
    if (stats.connection.state == MqttState::kConnected) now = "sharing as " + stats.name;
    if (now == m_loggedState) return false;
    m_loggedState = now;
    words = std::move(now);
    return true;
}
