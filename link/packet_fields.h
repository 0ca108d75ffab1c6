// The fields of one accepted packet as Orvane's outputs carry it: the columns of
// `orvane-tool decode --csv` and the keys of the remote stream's packet messages, in one list
// so the two can never drift apart, each formatted into text by the same code for both.
// Pure data and arithmetic; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/dash_packet.h"

// Where and when a packet arrived in its stream.
struct PacketPlace {
    long long index;   // 1-based count of accepted packets
    long long offset;  // stream position of the packet's first byte after the FF FF marker, from 0
    bool timed;        // false for raw bytes, which have no times
    int64_t sinceFirstNs;  // the read holding the packet's last byte, after the stream's first read
    int64_t unixTimeNs;    // that read's wall-clock time (UTC)
};

enum class PacketFieldKind : uint8_t {
    kTime,     // seconds after the first read, to the nanosecond: "12.025000000"
    kUtc,      // ISO 8601 UTC to the nanosecond: "2024-05-01T18:04:05.123456789Z"
    kPacket,   // PacketPlace::index
    kOffset,   // PacketPlace::offset
    kByte,     // packet byte `byte` as 0..255 (sequence, battery_raw, the analog values)
    kBit,      // bit `bit` of packet byte `byte` as 0/1 (the LEDs)
    kTeam,     // the team number, 0..4095
    kChannel,  // the radio channel, 0..63
    kVolts,    // the battery read-out's text: "12.1"
};

struct PacketField {
    const char* name;  // the CSV column and the JSON key
    PacketFieldKind kind;
    uint8_t byte;  // kByte, kBit
    uint8_t bit;   // kBit
};

// time, utc, packet, offset, sequence, team, channel, battery_raw, battery_volts, then the 45
// signals under their default labels ("Tether Detect" .. "Port 1 Wheel") in the signal order
// of link/packet_map.h.
std::span<const PacketField> PacketFields();

// The longest text one field's value formats to (utc: 30 characters).
inline constexpr std::size_t kMaxPacketFieldText = 32;

// The fields that take more than a digit or three, out of line.
std::size_t FormatPacketTime(const PacketPlace& place, char* out);
std::size_t FormatPacketNumber(long long value, char* out);
std::size_t FormatPacketVolts(const uint8_t* packet, char* out);

// Writes the ISO 8601 UTC text of `unixTimeNs` ("2024-05-01T18:04:05.123456789Z", 30
// characters, no terminating zero) into `out`; returns the length.
std::size_t FormatUtcNs(int64_t unixTimeNs, char* out);

// Writes the text of `field`'s value into `out` (room for kMaxPacketFieldText, no terminating
// zero) and returns its length: 0 for the time fields of an untimed place. Inline, since an
// hour of decode --csv is thirteen million calls.
inline std::size_t FormatPacketField(const PacketField& field, const uint8_t* packet,
                                     const PacketPlace& place, char* out) {
    switch (field.kind) {
        case PacketFieldKind::kBit:
            out[0] = static_cast<char>('0' + ((packet[field.byte] >> field.bit) & 1));
            return 1;
        case PacketFieldKind::kByte: {
            const unsigned v = packet[field.byte];
            if (v < 10) {
                out[0] = static_cast<char>('0' + v);
                return 1;
            }
            if (v < 100) {
                out[0] = static_cast<char>('0' + v / 10);
                out[1] = static_cast<char>('0' + v % 10);
                return 2;
            }
            out[0] = static_cast<char>('0' + v / 100);
            out[1] = static_cast<char>('0' + v / 10 % 10);
            out[2] = static_cast<char>('0' + v % 10);
            return 3;
        }
        case PacketFieldKind::kTime:
            return place.timed ? FormatPacketTime(place, out) : 0;
        case PacketFieldKind::kUtc:
            return place.timed ? FormatUtcNs(place.unixTimeNs, out) : 0;
        case PacketFieldKind::kPacket:
            return FormatPacketNumber(place.index, out);
        case PacketFieldKind::kOffset:
            return FormatPacketNumber(place.offset, out);
        case PacketFieldKind::kTeam:
            return FormatPacketNumber(TeamNumber(packet), out);
        case PacketFieldKind::kChannel:
            return FormatPacketNumber(Channel(packet), out);
        case PacketFieldKind::kVolts:
            return FormatPacketVolts(packet, out);
    }
    return 0;
}

// True for the fields whose text is no number (utc, battery_volts): JSON quotes them.
inline bool PacketFieldIsText(const PacketField& field) {
    return field.kind == PacketFieldKind::kUtc || field.kind == PacketFieldKind::kVolts;
}
