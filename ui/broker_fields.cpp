#include "ui/broker_fields.h"

#include <cerrno>

#include "base/diag.h"
#include "platform/broker_url.h"
#include "settings/preferences.h"

bool BrokerFromFields(const std::string& url, const std::string& password,
                      const MqttClientOptions& defaults, MqttClientOptions& client,
                      std::string* path, std::string& error) {
    // Copied before anything can fail, so after a false return `client` is a partial mix, not
    // usable options.
    client = defaults;
    if (!ParseBrokerUrl(url, client.broker, error)) return false;
    if (path != nullptr) {
        *path = client.broker.path;
    } else if (!client.broker.path.empty()) {
        error = "the broker's URL takes no robot name ('/" + client.broker.path + "')";
        return false;
    }
    client.broker.path.clear();
    if (!password.empty()) {
        client.password = Secret(password);
    } else if (client.broker.user.empty()) {
        // A password from the environment belongs to a broker with a user name.
        client.password = Secret();
    }
    if (!client.password.empty() && client.broker.user.empty()) {
        error = "a password needs a user name in the URL: mqtt://USER@HOST";
        return false;
    }
    if (!client.broker.tls) {
        // The command line's certificates are for an mqtts:// broker.
        client.caFile.clear();
        client.certFile.clear();
        client.keyFile.clear();
    }
    return true;
}

std::string TextPreference(const char* name, const std::string& fallback) {
    return TextPreference(name).value_or(fallback);
}

void StoreTextPreference(const char* name, const std::string& text) {
    if (!SetTextPreference(name, text)) Trace("preference %s not saved, errno %d\n", name, errno);
}
