#include "comm/remote_payload.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kMaxStateLength = 256;
constexpr int kMaxJsonDepth = 32;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Shifting writes the lowest byte first whatever the machine's own byte order: 1 becomes 01 00 00
// 00. Get32 and Get64 undo it from the highest byte down.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

void AppendJsonString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative, pass the test for control
        // characters and index kHex out of range. As unsigned it is copied unchanged, so UTF-8
        // text stays as it is.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

void AppendNumber(long long value, std::string& out) {
    // The longest 64-bit value, signed or unsigned, takes 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendUnsigned(uint64_t value, std::string& out) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Just enough JSON to read a status object from an untrusted broker: every value is checked
// and skipped, nesting is bounded, and only the top level's "state", "reads" and "session"
// are kept.
class StatusScanner {
  public:
    StatusScanner(const uint8_t* payload, std::size_t size)
        : m_p(reinterpret_cast<const char*>(payload)), m_end(m_p + size) {}

    bool Object(StatusFields& fields) {
        SkipBlanks();
        if (!Take('{')) return false;
        bool sawState = false;
        SkipBlanks();
        if (!Take('}')) {
            for (;;) {
                std::string key;
                SkipBlanks();
                if (!String(&key, 64)) return false;
                SkipBlanks();
                if (!Take(':')) return false;
                SkipBlanks();
                if (key == "state" && !sawState && Peek() == '"') {
                    if (!String(&fields.state, kMaxStateLength)) return false;
                    sawState = true;
                } else if (key == "reads" && Peek() >= '0' && Peek() <= '9') {
                    const char* start = m_p;
                    if (!Number()) return false;
                    const auto read = std::from_chars(start, m_p, fields.reads);
                    fields.hasReads = read.ec == std::errc() && read.ptr == m_p;
                    if (!fields.hasReads) fields.reads = 0;
                } else if (key == "session" && Peek() == '"') {
                    std::string hex;
                    if (!String(&hex, 64)) return false;
                    uint64_t session = 0;
                    const auto read =
                        std::from_chars(hex.data(), hex.data() + hex.size(), session, 16);
                    if (hex.size() <= 16 && read.ec == std::errc() &&
                        read.ptr == hex.data() + hex.size()) {
                        fields.session = session;
                    }
                } else if (!Value(1)) {
                    return false;
                }
                SkipBlanks();
                if (Take('}')) break;
                if (!Take(',')) return false;
            }
        }
        SkipBlanks();
        return m_p == m_end && sawState;
    }

  private:
    // At the end this gives a zero byte, which starts no JSON value, so Value falls through to
    // Number and fails there.
    char Peek() const { return m_p < m_end ? *m_p : '\0'; }
    bool Take(char c) {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    void SkipBlanks() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Word(const char* word) {
        const std::size_t n = std::strlen(word);
        // The remaining length is compared first, so memcmp never reads past the end of the
        // payload.
        if (static_cast<std::size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) {
            return false;
        }
        m_p += n;
        return true;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A string; kept in `out` (when not null) up to `limit` bytes, longer ones fail.
    bool String(std::string* out, std::size_t limit) {
        if (!Take('"')) return false;
        for (;;) {
            if (m_p >= m_end) return false;
            const char c = *m_p++;
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            char put = c;
            if (c == '\\') {
                if (m_p >= m_end) return false;
                const char e = *m_p++;
                switch (e) {
                    case '"':
                    case '\\':
                    case '/':
                        put = e;
                        break;
                    case 'b':
                        put = '\b';
                        break;
                    case 'f':
                        put = '\f';
                        break;
                    case 'n':
                        put = '\n';
                        break;
                    case 'r':
                        put = '\r';
                        break;
                    case 't':
                        put = '\t';
                        break;
                    case 'u': {
                        if (m_end - m_p < 4) return false;
                        int code = 0;
                        for (int i = 0; i < 4; ++i) {
                            const int h = Hex(m_p[i]);
                            if (h < 0) return false;
                            code = code * 16 + h;
                        }
                        m_p += 4;
                        // States are plain words; anything beyond ASCII shows as '?'.
                        put = code < 0x80 && code >= 0x20 ? static_cast<char>(code) : '?';
                        break;
                    }
                    default:
                        return false;
                }
            }
            if (out != nullptr) {
                // Tested before the byte is added, so exactly `limit` bytes still fit. Escapes
                // count as the one byte they turn into.
                if (out->size() >= limit) return false;
                *out += put;
            }
        }
    }
    // Checks the shape only, as in -12.5e+3. Nothing is converted, so a number of any length
    // cannot overflow.
    bool Number() {
        const char* start = m_p;
        Take('-');
        if (!Digits()) return false;
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return m_p > start;
    }
    bool Digits() {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        return m_p > start;
    }
    bool Value(int depth) {
        // Value and Container call each other, so this bounds the stack that a payload of nothing
        // but '[' can use. Top-level values have depth 1; one at depth 32 is read, one at 33
        // fails.
        if (depth > kMaxJsonDepth) return false;
        switch (Peek()) {
            case '"':
                return String(nullptr, 0);
            case '{':
                return Container('{', '}', depth, true);
            case '[':
                return Container('[', ']', depth, false);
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
    bool Container(char open, char close, int depth, bool keyed) {
        if (!Take(open)) return false;
        SkipBlanks();
        // Only here may a container close without a value. After a comma the loop demands another
        // one, so [1,] fails.
        if (Take(close)) return true;
        for (;;) {
            SkipBlanks();
            if (keyed) {
                if (!String(nullptr, 0)) return false;
                SkipBlanks();
                if (!Take(':')) return false;
                SkipBlanks();
            }
            if (!Value(depth + 1)) return false;
            SkipBlanks();
            if (Take(close)) return true;
            if (!Take(',')) return false;
        }
    }

    const char* m_p;
    const char* const m_end;
};

}  // namespace

bool IsValidRemoteName(std::string_view name) {
    if (name.empty() || name.size() > kMaxRemoteNameLength) return false;
    for (char c : name) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

std::string RemoteTopic(std::string_view name, std::string_view leaf) {
    std::string topic(kRemoteTopicRoot);
    topic += '/';
    topic += name;
    topic += '/';
    topic += leaf;
    return topic;
}

// "+" is MQTT's wildcard for one topic level. IsValidRemoteName refuses it, so it can never be
// mistaken for a robot's name.
std::string AllStatusTopics() { return RemoteTopic("+", kStatusLeaf); }

bool RemoteNameOfTopic(std::string_view topic, std::string_view leaf, std::string& name) {
    const std::string_view root(kRemoteTopicRoot);
    // The 3 stands for two slashes and a name of at least one character. This test must come
    // first: it keeps the indexes and substr calls after it within the topic.
    if (topic.size() < root.size() + leaf.size() + 3 || topic.substr(0, root.size()) != root ||
        topic[root.size()] != '/' || topic.substr(topic.size() - leaf.size()) != leaf ||
        topic[topic.size() - leaf.size() - 1] != '/') {
        return false;
    }
    // For "orvane/1234/status", 18 characters, this takes 18 - 6 - 6 - 2 = 4 of them from position
    // 7: "1234".
    const std::string_view middle =
        topic.substr(root.size() + 1, topic.size() - root.size() - leaf.size() - 2);
    // Since '/' is no name character, a topic with an extra level such as orvane/a/b/status is
    // refused here. `name` is left alone on every failure.
    if (!IsValidRemoteName(middle)) return false;
    name.assign(middle);
    return true;
}

void EncodeReadsMessage(int64_t unixTimeNs, uint64_t sequence, uint64_t session,
                        const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& out) {
    out.resize(kReadsHeaderSize + count);
    Put32(out.data(), kReadsFormatVersion);
    Put64(out.data() + 4, static_cast<uint64_t>(unixTimeNs));
    Put64(out.data() + 12, sequence);
    Put64(out.data() + 20, session);
    if (count != 0) std::memcpy(out.data() + kReadsHeaderSize, bytes, count);
}

ReadsError DecodeReadsMessage(const uint8_t* payload, std::size_t size, ReadsMessage& out) {
    if (payload == nullptr || size < 4) return ReadsError::kTooShort;
    const uint32_t version = Get32(payload);
    if (version != 1 && version != kReadsFormatVersion) return ReadsError::kUnknownVersion;
    const std::size_t header = version == 1 ? kReadsHeaderSizeV1 : kReadsHeaderSize;
    if (size < header) return ReadsError::kTooShort;
    if (size - header > kMaxReadBytes) return ReadsError::kTooLong;
    out.unixTimeNs = static_cast<int64_t>(Get64(payload + 4));
    out.sequence = Get64(payload + 12);
    out.session = version == 1 ? 0 : Get64(payload + 20);
    out.bytes = payload + header;
    out.count = static_cast<uint32_t>(size - header);
    return ReadsError::kNone;
}

const char* ReadsErrorText(ReadsError error) {
    switch (error) {
        case ReadsError::kNone:
            return "no error";
        case ReadsError::kTooShort:
            return "shorter than its header";
        case ReadsError::kUnknownVersion:
            return "of an unknown format version";
        case ReadsError::kTooLong:
            return "longer than a read can be";
    }
    return "malformed";
}

uint64_t NewPublisherSession(int64_t unixTimeNs, uint64_t random) {
    const uint64_t micros = unixTimeNs > 0 ? static_cast<uint64_t>(unixTimeNs) / 1000 : 0;
    const uint64_t session = micros << 10 | (random & 0x3FF);
    return session != 0 ? session : 1;
}

SequenceTracker::Step SequenceTracker::Note(uint64_t sequence, uint64_t session) {
    if (m_started && session == m_session && session != 0 && sequence <= m_last) {
        return Step::kRepeat;
    }
    if (!m_started || session != m_session || sequence <= m_last) {
        const Step step = m_started ? Step::kRestart : Step::kFirst;
        if (m_started) ++m_restarts;
        m_started = true;
        m_session = session;
        m_last = sequence;
        return step;
    }
    const uint64_t missing = sequence - m_last - 1;
    m_last = sequence;
    if (missing == 0) return Step::kNext;
    ++m_gaps;
    // Saturating: a hostile sequence number must not wrap the count.
    m_lost = missing > UINT64_MAX - m_lost ? UINT64_MAX : m_lost + missing;
    return Step::kGap;
}

void AppendPacketJson(const uint8_t* packet, const PacketPlace& place, std::string& out) {
    // The keys as JSON, "\"Tether Detect\":", made once: 74 packets a second each need all 54.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> made;
        for (const PacketField& field : PacketFields()) {
            made.emplace_back();
            AppendJsonString(field.name, made.back());
            made.back() += ':';
        }
        return made;
    }();
    out += '{';
    bool first = true;
    char text[kMaxPacketFieldText];
    const std::span<const PacketField> fields = PacketFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const PacketField& field = fields[i];
        const std::size_t n = FormatPacketField(field, packet, place, text);
        if (n == 0) continue;  // the times of an untimed place
        // A flag rather than i != 0, because the first fields may be left out and the object would
        // then begin with a comma.
        if (!first) out += ',';
        first = false;
        // `keys` was built from the same list in the same order, so index i belongs to this field.
        out += keys[i];
        if (PacketFieldIsText(field)) {
            AppendJsonString(std::string_view(text, n), out);
        } else {
            out.append(text, n);
        }
    }
    out += '}';
}

std::string EncodeStatusJson(const PublisherStatus& status) {
    std::string out = "{\"state\":";
    AppendJsonString(status.state, out);
    out += ",\"team\":";
    AppendNumber(status.team, out);
    out += ",\"channel\":";
    AppendNumber(status.channel, out);
    out += ",\"packets_per_s\":";
    AppendUnsigned(status.packetsPerSecond, out);
    out += ",\"bytes_per_s\":";
    AppendUnsigned(status.bytesPerSecond, out);
    out += ",\"reads\":";
    AppendUnsigned(status.reads, out);
    out += ",\"dropped\":";
    AppendUnsigned(status.dropped, out);
    if (status.session != 0) {
        char session[40];
        std::snprintf(session, sizeof session, ",\"session\":\"%016llx\"",
                      static_cast<unsigned long long>(status.session));
        out += session;
    }
    out += ",\"link\":{";
    for (int i = 0; i < kStatCount; ++i) {
        if (i != 0) out += ',';
        AppendJsonString(kStatNames[i], out);
        out += ':';
        AppendNumber(status.stats[i], out);
    }
    out += "},\"utc\":\"";
    char utc[kMaxPacketFieldText];
    out.append(utc, FormatUtcNs(status.unixTimeNs, utc));
    out += "\"}";
    return out;
}

StatusKind ParseStatusPayload(const uint8_t* payload, std::size_t size, StatusFields& fields) {
    fields = StatusFields();
    if (size == 0) return StatusKind::kCleared;
    const std::string_view text(reinterpret_cast<const char*>(payload), size);
    if (text == kOfflinePayload) return StatusKind::kOffline;
    StatusScanner scanner(payload, size);
    if (scanner.Object(fields)) return StatusKind::kOnline;
    fields = StatusFields();
    return StatusKind::kMalformed;
}

StatusKind ParseStatusPayload(const uint8_t* payload, std::size_t size, std::string& state) {
    StatusFields fields;
    const StatusKind kind = ParseStatusPayload(payload, size, fields);
    state = std::move(fields.state);
    return kind;
}
