// What the Remote Stream and Share Stream dialogs have in common: a broker typed as a URL with
// a password beside it, turned into client options on top of what the command line gave (its
// CA file, client certificate and password), and the preferences that remember a broker and a
// name between runs. The password is never remembered. Window's thread only.
#pragma once

#include <string>

#include "platform/mqtt_client.h"
#include "settings/preferences.h"

// `url` ("mqtt://[USER@]HOST[:PORT]", "mqtts://...", and a path only where `path` is not null)
// and `password` on top of `defaults`. An empty password takes the defaults' (from
// --password-file or ORVANE_MQTT_PASSWORD) when the URL names a user, and none otherwise.
// False with a one-line `error` for a URL that does not read or a path where none is wanted.
bool BrokerFromFields(const std::string& url, const std::string& password,
                      const MqttClientOptions& defaults, MqttClientOptions& client,
                      std::string* path, std::string& error);

// Preference names.
inline constexpr const char* kRemoteBrokerPreference = preference::kRemoteBroker;
inline constexpr const char* kRemoteNamePreference = preference::kRemoteName;
inline constexpr const char* kShareBrokerPreference = preference::kShareBroker;
inline constexpr const char* kShareNamePreference = preference::kShareName;
inline constexpr char kDefaultBrokerUrl[] = "mqtt://localhost";

// A text preference, or `fallback` when it is not stored.
std::string TextPreference(const char* name, const std::string& fallback);
// Stores it; a failure is traced and otherwise ignored (the choice still applies).
void StoreTextPreference(const char* name, const std::string& text);
