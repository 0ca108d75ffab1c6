/*
 * Fills the MQTT client options from a broker URL and the command line. The URL is parsed first
 * because later checks need its user name and TLS flag. A result of -1 means no error was found;
 * otherwise the result comes from the error helper, and client may already be partly filled.
 */
#include "platform/broker_options.h"

#include <string>

int BrokerFromCommandLine(const CommandDef& command, const char* url,
                          const ParsedCommandLine& parsed, MqttClientOptions& client,
                          std::string& path) {
    std::string error;
    if (!ParseBrokerUrl(url, client.broker, error)) {
        return UsageError(command, "%s", error.c_str());
    }
    path = client.broker.path;
    std::string warning;
    if (!LoadMqttPassword(parsed.Value("password-file"), client.password, error, warning)) {
        return CommandFailure(command, "%s", error.c_str());
    }
    if (!warning.empty()) CommandWarning(command, "%s", warning.c_str());
    // A password from the environment belongs to whatever broker it was set for; without a
    // user name here it is not for this one.
    if (client.broker.user.empty() && parsed.Value("password-file") == nullptr) {
        // A password file named explicitly is kept even without a user name.
        client.password = Secret();
    }
    if (const char* ca = parsed.Value("ca")) client.caFile = ca;
    if (const char* cert = parsed.Value("cert")) client.certFile = cert;
    if (const char* key = parsed.Value("key")) client.keyFile = key;
    if (!client.broker.tls &&
        (!client.caFile.empty() || !client.certFile.empty() || !client.keyFile.empty())) {
        return UsageError(command, "--ca, --cert and --key are for mqtts:// brokers");
    }
    // Equal emptiness means both or neither are set, so a CA file alone passes.
    if (client.certFile.empty() != client.keyFile.empty()) {
        return UsageError(command, "--cert and --key go together");
    }
    return -1;
}
