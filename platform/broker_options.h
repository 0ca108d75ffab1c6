// How the programs reach a broker from their command lines: the URL (mqtt://[user@]host[:port],
// mqtts:// for TLS) and the options beside it, with one help text each, shared by orvane-tool's
// `publish` and `record --remote` and the dashboard's --remote. Main thread (it reads the
// environment for the password).
#pragma once

#include "platform/command_line.h"
#include "platform/mqtt_client.h"

inline constexpr char kPasswordFileHelp[] =
    "the broker password: the first line of FILE\n"
    "(default: $ORVANE_MQTT_PASSWORD; the user name goes\n"
    "in the URL, mqtt://USER@host)";
inline constexpr char kCaHelp[] =
    "mqtts: the CA certificates to trust (PEM; default:\nthe system's)";
inline constexpr char kCertHelp[] = "mqtts: a client certificate (PEM), with --key";
inline constexpr char kKeyHelp[] = "mqtts: the client certificate's key (PEM)";

// Fills `client` from `url` and the options --password-file, --ca, --cert and --key in
// `parsed`. Returns -1 when all is well, else the exit status after a one-line message that
// names the command. `path` receives the URL's path (the robot's name for record --remote).
int BrokerFromCommandLine(const CommandDef& command, const char* url,
                          const ParsedCommandLine& parsed, MqttClientOptions& client,
                          std::string& path);
