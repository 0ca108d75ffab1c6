#include "robots/robot_status.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A state is a few words; a status message a few hundred bytes.
constexpr std::size_t kMaxStateLength = 128;
constexpr std::size_t kMaxKeyLength = 32;

class Scanner {
  public:
    Scanner(const uint8_t* payload, std::size_t size)
        : m_p(reinterpret_cast<const char*>(payload)), m_end(m_p + size) {}

    bool Status(PublisherStatus& out) {
        bool sawState = false;
        const bool ok = Object([&](const std::string& key) {
            if (key == "state" && Peek() == '"') {
                sawState = true;
                return String(&out.state, kMaxStateLength);
            }
            if (key == "link" && Peek() == '{') {
                return Object([&](const std::string& counter) {
                    for (int i = 0; i < kStatCount; ++i) {
                        if (counter == kStatNames[i]) return Integer(out.stats[i]);
                    }
                    return Skip();
                });
            }
            if (key == "team") return Integer(out.team);
            if (key == "channel") return Integer(out.channel);
            if (key == "packets_per_s") return Integer(out.packetsPerSecond);
            if (key == "bytes_per_s") return Integer(out.bytesPerSecond);
            if (key == "reads") return Integer(out.reads);
            if (key == "dropped") return Integer(out.dropped);
            return Skip();
        });
        Blanks();
        return ok && sawState && m_p == m_end;
    }

  private:
    char Peek() const { return m_p < m_end ? *m_p : '\0'; }
    bool Take(char c) {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }
    void Blanks() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    // {"key": value, ...}; `member` reads each value, standing on it.
    template <typename Member>
    bool Object(Member&& member) {
        if (++m_depth > 2) return false;
        Blanks();
        if (!Take('{')) return false;
        Blanks();
        if (!Take('}')) {
            for (;;) {
                std::string key;
                Blanks();
                if (!String(&key, kMaxKeyLength)) return false;
                Blanks();
                if (!Take(':')) return false;
                Blanks();
                if (!member(key)) return false;
                Blanks();
                if (Take('}')) break;
                if (!Take(',')) return false;
            }
        }
        --m_depth;
        return true;
    }
    // A string without escapes beyond the simple ones: what the publisher writes. A longer
    // one than `limit` fails.
    bool String(std::string* out, std::size_t limit) {
        if (!Take('"')) return false;
        std::string text;
        for (;;) {
            if (m_p == m_end) return false;
            char c = *m_p++;
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (m_p == m_end) return false;
                c = *m_p++;
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c == 'u') {
                    if (m_end - m_p < 4) return false;
                    m_p += 4;
                    c = '?';
                } else if (c != '"' && c != '\\' && c != '/')
                    return false;
            }
            if (text.size() >= limit) return false;
            text += c;
        }
        if (out != nullptr) *out = std::move(text);
        return true;
    }
    template <typename T>
    bool Integer(T& value) {
        const char* start = m_p;
        if (!Number()) return false;
        T read{};
        const auto result = std::from_chars(start, m_p, read);
        // A fraction or an exponent, or a number out of range, is no counter of ours.
        if (result.ec != std::errc() || result.ptr != m_p) return false;
        value = read;
        return true;
    }
    bool Digits() {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        return m_p != start;
    }
    bool Number() {
        Take('-');
        if (!Digits()) return false;
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return true;
    }
    bool Word(const char* word) {
        const std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) {
            return false;
        }
        m_p += n;
        return true;
    }
    // Any value of a key this reader does not use (no arrays: the status has none).
    bool Skip() {
        switch (Peek()) {
            case '"':
                return String(nullptr, kMaxStateLength);
            case '{':
                return Object([this](const std::string&) { return Skip(); });
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }

    const char* m_p;
    const char* m_end;
    int m_depth = 0;
};

}  // namespace

StatusKind ReadStatusFigures(const uint8_t* payload, std::size_t size, PublisherStatus& status) {
    if (size == 0) return StatusKind::kCleared;
    const std::string_view text(reinterpret_cast<const char*>(payload), size);
    if (text == kOfflinePayload) return StatusKind::kOffline;
    PublisherStatus read;
    Scanner scanner(payload, size);
    if (!scanner.Status(read)) return StatusKind::kMalformed;
    status = std::move(read);
    return StatusKind::kOnline;
}
