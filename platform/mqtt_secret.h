// The password of a broker connection: read from a file or from the environment
// (ORVANE_MQTT_PASSWORD), held only in memory, wiped there when dropped, and never logged,
// printed or written anywhere: messages name the file it came from, never its text. Settings
// and preferences keep a broker's URL (which takes no password), never this.
// A Secret belongs to one thread at a time; LoadMqttPassword reads the environment, so it runs
// on the program's main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string_view text) : m_text(text) {}
    ~Secret() { Wipe(); }
    Secret(const Secret& other) : m_text(other.m_text) {}
    Secret& operator=(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

  private:
    void Wipe();
    std::string m_text;
};

inline constexpr char kMqttPasswordVariable[] = "ORVANE_MQTT_PASSWORD";
// MQTT allows 65535 bytes; nobody types more than this, and a larger file is the wrong file.
inline constexpr std::size_t kMaxPasswordLength = 4096;

// The password for a broker: the first line of `file` when it is not null (its line end
// dropped), else the value of ORVANE_MQTT_PASSWORD when that is set, else none (empty). False
// with a one-line `error` that names the file when it cannot be read, is no regular file, holds
// no password or holds one longer than kMaxPasswordLength. `warning` is set when the file can
// be read by other users.
bool LoadMqttPassword(const char* file, Secret& password, std::string& error, std::string& warning);
