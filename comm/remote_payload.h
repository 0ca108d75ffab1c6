// The remote stream's topics and payloads: what the publisher sends to an MQTT broker and a
// remote viewer reads back. Pure C++ (no MQTT, no OS calls); any thread.
//
// Topics, under one robot's name (the team number unless the publisher is given another):
//   orvane/<name>/reads    one message per read of the port: the header below, then the read's
//                          bytes exactly, so a viewer's framer counts what the port's would
//   orvane/<name>/packets  one JSON object per accepted packet, with the fields (and the
//                          texts) of `orvane-tool decode --csv`
//   orvane/<name>/status   retained: a JSON object once a second (state, rates, counters);
//                          "offline" once the publisher has gone, and as its last will
//
// The reads header: 28 bytes, little-endian, fixed.
//   offset  0  uint32  format version, 2
//   offset  4  int64   when the read was taken: nanoseconds since 1970-01-01 UTC
//   offset 12  uint64  message sequence: 1 for the publisher's first read, one more for each
//                      read after it, so a jump is the number of reads lost on the way
//   offset 20  uint64  the publisher's session: a number of its own for each run of a
//                      publisher, growing with the time it started (see NewPublisherSession),
//                      so a viewer tells a publisher that started again, and two publishers
//                      under one name, from reads lost on the way
//   offset 28          the read's bytes, 0 to 65535 of them
// Version 1, the header without the session (20 bytes), is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/dash_link.h"
#include "link/packet_fields.h"

inline constexpr char kRemoteTopicRoot[] = "orvane";
inline constexpr char kReadsLeaf[] = "reads";
inline constexpr char kPacketsLeaf[] = "packets";
inline constexpr char kStatusLeaf[] = "status";
inline constexpr char kOfflinePayload[] = "offline";
inline constexpr std::size_t kMaxRemoteNameLength = 64;

// A name fits in one topic level and every file name and command line: 1 to 64 of A-Z a-z
// 0-9 . _ - (no '/', '+', '#', blanks or control characters).
bool IsValidRemoteName(std::string_view name);
// "orvane/<name>/<leaf>".
std::string RemoteTopic(std::string_view name, std::string_view leaf);
// "orvane/+/status": every robot's status, for a chooser.
std::string AllStatusTopics();
// The name in "orvane/<name>/<leaf>"; false for any other topic or an invalid name.
bool RemoteNameOfTopic(std::string_view topic, std::string_view leaf, std::string& name);

// `text` as a JSON string: in double quotes, with quotes, backslashes and control characters
// escaped.
void AppendJsonString(std::string_view text, std::string& out);

// --- orvane/<name>/reads ---

inline constexpr uint32_t kReadsFormatVersion = 2;
inline constexpr std::size_t kReadsHeaderSize = 28;
inline constexpr std::size_t kReadsHeaderSizeV1 = 20;
inline constexpr std::size_t kMaxReadBytes = 65535;
// The largest reads message of a robot's name as a whole MQTT packet (fixed header, topic,
// header and read), with room to spare: what a viewer announces as the largest it takes.
inline constexpr std::size_t kMaxReadsPacket = kReadsHeaderSize + kMaxReadBytes + 1024;
// The largest status message (as an MQTT packet) a chooser takes: ours are some 400 bytes.
inline constexpr std::size_t kMaxStatusPacket = 16384;

struct ReadsMessage {
    int64_t unixTimeNs;
    uint64_t sequence;
    uint64_t session;      // 0 in a version 1 message, which names none
    const uint8_t* bytes;  // into the decoded payload
    uint32_t count;
};

enum class ReadsError {
    kNone,
    kTooShort,        // fewer bytes than the header
    kUnknownVersion,  // a format this program does not read
    kTooLong,         // more than kMaxReadBytes after the header
};

// The header (version 2) and the bytes, replacing `out`'s content.
void EncodeReadsMessage(int64_t unixTimeNs, uint64_t sequence, uint64_t session,
                        const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& out);
ReadsError DecodeReadsMessage(const uint8_t* payload, std::size_t size, ReadsMessage& out);
const char* ReadsErrorText(ReadsError error);

// A publisher's session for a run that starts at `unixTimeNs`: the microseconds since 1970
// above ten bits of `random`, so sessions grow with their start and two publishers started in
// one microsecond still differ. Never 0.
uint64_t NewPublisherSession(int64_t unixTimeNs, uint64_t random);

// A viewer's bookkeeping of the sequence numbers it receives.
class SequenceTracker {
  public:
    enum class Step {
        kFirst,    // the first message
        kNext,     // the one after the last
        kGap,      // messages went missing before it
        kRestart,  // another session, or (without sessions) a sequence that went back
        kRepeat,   // of the session and not after the last: one sent again, to be dropped
    };
    // One received message of `session` (0: of a message that names none).
    Step Note(uint64_t sequence, uint64_t session = 0);
    uint64_t gaps() const { return m_gaps; }  // jumps forward
    uint64_t lost() const { return m_lost; }  // messages the jumps skipped
    // The publisher started again: a new session, or without sessions a sequence that went
    // back (its count restarts at 1).
    uint64_t restarts() const { return m_restarts; }

  private:
    bool m_started = false;
    uint64_t m_session = 0;
    uint64_t m_last = 0;
    uint64_t m_gaps = 0;
    uint64_t m_lost = 0;
    uint64_t m_restarts = 0;
};

// --- orvane/<name>/packets ---

// Appends {"time":12.025000000,"utc":"2024-...Z","packet":1,"offset":2,"sequence":5,...,
// "battery_volts":"12.1","Tether Detect":0,...}: link/packet_fields.h's list, keys and texts.
void AppendPacketJson(const uint8_t* packet, const PacketPlace& place, std::string& out);

// --- orvane/<name>/status ---

struct PublisherStatus {
    std::string state;  // "receiving", "no data", or the source's own words
    int team = -1;      // of the last accepted packet; -1 before the first
    int channel = -1;
    uint64_t packetsPerSecond = 0;   // accepted in the last second
    uint64_t bytesPerSecond = 0;     // read in the last second
    uint64_t reads = 0;              // reads taken in so far
    uint64_t dropped = 0;            // reads that could not be sent (broker away or too slow)
    int32_t stats[kStatCount] = {};  // the publisher's link counters, as decode's stats line
    uint64_t session = 0;            // the publisher's session (the reads header's); 0: none
    int64_t unixTimeNs = 0;          // when the status was made
};

// {"state":"receiving","team":1234,...,"dropped":0,"session":"0006123456789abc",
// "link":{"txcnt":0,...},"utc":"..."}: the session as 16 hex digits, left out when 0.
std::string EncodeStatusJson(const PublisherStatus& status);

enum class StatusKind {
    kCleared,    // empty: the retained status was removed
    kOffline,    // "offline"
    kOnline,     // a status object; `state` holds its state
    kMalformed,  // anything else
};
// What a viewer takes from a status object.
struct StatusFields {
    std::string state;
    bool hasReads = false;  // "reads" was there, a whole number
    uint64_t reads = 0;
    uint64_t session = 0;  // "session", 1 to 16 hex digits; 0: none
};
// Reads a status payload (never trusting it: any bytes give one of the kinds); `fields` are
// those of an online one, else empty.
StatusKind ParseStatusPayload(const uint8_t* payload, std::size_t size, StatusFields& fields);
// The same for its state alone.
StatusKind ParseStatusPayload(const uint8_t* payload, std::size_t size, std::string& state);
