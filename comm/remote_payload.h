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
// The reads header: 20 bytes, little-endian, fixed.
//   offset  0  uint32  format version, 1
//   offset  4  int64   when the read was taken: nanoseconds since 1970-01-01 UTC
//   offset 12  uint64  message sequence: 1 for the publisher's first read, one more for each
//                      read after it, so a jump is the number of reads lost on the way
//   offset 20          the read's bytes, 0 to 65535 of them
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

inline constexpr uint32_t kReadsFormatVersion = 1;
inline constexpr std::size_t kReadsHeaderSize = 20;
inline constexpr std::size_t kMaxReadBytes = 65535;

struct ReadsMessage {
    int64_t unixTimeNs;
    uint64_t sequence;
    const uint8_t* bytes;  // into the decoded payload
    uint32_t count;
};

enum class ReadsError {
    kNone,
    kTooShort,        // fewer bytes than the header
    kUnknownVersion,  // a format this program does not read
    kTooLong,         // more than kMaxReadBytes after the header
};

// The header and the bytes, replacing `out`'s content.
void EncodeReadsMessage(int64_t unixTimeNs, uint64_t sequence, const uint8_t* bytes, uint32_t count,
                        std::vector<uint8_t>& out);
ReadsError DecodeReadsMessage(const uint8_t* payload, std::size_t size, ReadsMessage& out);
const char* ReadsErrorText(ReadsError error);

// A viewer's bookkeeping of the sequence numbers it receives.
class SequenceTracker {
  public:
    // One received message; returns how many messages went missing just before it.
    uint64_t Note(uint64_t sequence);
    uint64_t gaps() const { return m_gaps; }  // jumps forward
    uint64_t lost() const { return m_lost; }  // messages the jumps skipped
    // A sequence that went back: the publisher started again (its count restarts at 1).
    uint64_t restarts() const { return m_restarts; }

  private:
    bool m_started = false;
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
    int64_t unixTimeNs = 0;          // when the status was made
};

// {"state":"receiving","team":1234,...,"link":{"txcnt":0,...},"utc":"..."}.
std::string EncodeStatusJson(const PublisherStatus& status);

enum class StatusKind {
    kCleared,    // empty: the retained status was removed
    kOffline,    // "offline"
    kOnline,     // a status object; `state` holds its state
    kMalformed,  // anything else
};
// Reads a status payload (never trusting it: any bytes give one of the kinds).
StatusKind ParseStatusPayload(const uint8_t* payload, std::size_t size, std::string& state);
