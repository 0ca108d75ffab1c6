// MQTT broker addresses as users type them: mqtt://host[:port] (plain, port 1883) and
// mqtts://host[:port] (TLS, port 8883), with an optional user name (mqtt://user@host), an IPv6
// address in brackets (mqtt://[::1]:1883), and, where a command takes one, a robot's name as
// the path (mqtt://host/1234). A password never goes in a URL, where process lists and shell
// histories show it: ParseBrokerUrl refuses "user:password@".
// Pure parsing, no state; any thread.
#pragma once

#include <string>

struct BrokerUrl {
    std::string host;  // a name or an address; an IPv6 address without its brackets
    int port = 1883;
    bool tls = false;
    std::string user;  // percent-decoded; empty: none
    std::string path;  // after the '/' following the authority, percent-decoded; empty: none
};

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

// False with a one-line reason in `error` ("unknown scheme 'http' (use mqtt:// or mqtts://)").
bool ParseBrokerUrl(const std::string& text, BrokerUrl& url, std::string& error);

// "host:port", "[::1]:1883": the broker as messages and status lines name it.
std::string BrokerHostPort(const BrokerUrl& url);
