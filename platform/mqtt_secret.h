// The password of a broker connection: read from a file or from the environment
// (ORVANE_MQTT_PASSWORD), held only in memory, wiped there when dropped, and never logged,
// printed or written anywhere: messages name the file it came from, never its text. Settings
// and preferences keep a broker's URL (which takes no password), never this.
// Copies of a Secret share its one text, so the options structs that carry it from the
// command line or a dialog to the client add no copy of it to the process's memory; the text
// is wiped when the last of them goes. Any thread may copy or drop one. LoadMqttPassword
// changes the environment, so it runs on the program's main thread before any other starts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string_view text);

    const std::string& text() const;
    bool empty() const { return m_text == nullptr; }

  private:
    struct Text;
    std::shared_ptr<const Text> m_text;  // null: none
};

inline constexpr char kMqttPasswordVariable[] = "ORVANE_MQTT_PASSWORD";
// MQTT allows 65535 bytes; nobody types more than this, and a larger file is the wrong file.
inline constexpr std::size_t kMaxPasswordLength = 4096;

// The password for a broker: the first line of `file` when it is not null (its line end
// dropped), else the value of ORVANE_MQTT_PASSWORD when that is set, else none (empty). Either
// way ORVANE_MQTT_PASSWORD leaves the environment here, before anything can start a child
// that would inherit it, and its text is wiped from the environment the process started with
// (which /proc/PID/environ shows for as long as the process runs). False with a one-line
// `error` that names the file when it cannot be read, is no regular file, holds no password or
// holds one longer than kMaxPasswordLength. `warning` is set when the file can be read by
// other users.
bool LoadMqttPassword(const char* file, Secret& password, std::string& error, std::string& warning);
