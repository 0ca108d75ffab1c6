/*
 * Builds the table of packet fields and formats the values that need more than a few digits. The
 * table holds the fixed fields first, then the LEDs, then the analog values, so a signal's entry
 * is found at its number plus kLeadingFields. The formatters write into the caller's buffer
 * without a terminating zero and return the length. Times and dates use integer arithmetic
 * throughout, so no nanosecond is rounded away.
 */
#include "link/packet_fields.h"

#include <array>
#include <charconv>
#include <cstring>

#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int kLeadingFields = 9;
// MakeFields takes a label by signal number, so each signal needs one.
static_assert(kLabelCount == kSignalCount);

using FieldTable = std::array<PacketField, kLeadingFields + kSignalCount>;

FieldTable MakeFields() {
    FieldTable fields = {{
        {"time", PacketFieldKind::kTime, 0, 0},
        {"utc", PacketFieldKind::kUtc, 0, 0},
        {"packet", PacketFieldKind::kPacket, 0, 0},
        {"offset", PacketFieldKind::kOffset, 0, 0},
        {"sequence", PacketFieldKind::kByte, kSequence, 0},
        {"team", PacketFieldKind::kTeam, 0, 0},
        {"channel", PacketFieldKind::kChannel, 0, 0},
        {"battery_raw", PacketFieldKind::kByte, kBattery, 0},
        {"battery_volts", PacketFieldKind::kVolts, 0, 0},
    }};
    // LED 13, for example, is bit 5 of byte kLedBytes[1].
    for (int n = 0; n < kLedCount; ++n) {
        fields[kLeadingFields + n] = {kDefaultLabels[n], PacketFieldKind::kBit,
                                      static_cast<uint8_t>(kLedBytes[n / 8]),
                                      static_cast<uint8_t>(n % 8)};
    }
    for (int k = 0; k < kAnalogCount; ++k) {
        fields[kLeadingFields + kLedCount + k] = {kDefaultLabels[kLedCount + k],
                                                  PacketFieldKind::kByte,
                                                  static_cast<uint8_t>(kAnalogBytes[k]), 0};
    }
    return fields;
}

// `digits` decimal digits of `value`, with leading zeros.
void PutDigits(char* out, int64_t value, int digits) {
    // Fills from the right, so 7 in three digits becomes 007 and digits beyond the width are
    // dropped. The value must not be negative.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::span<const PacketField> PacketFields() {
    // Built on the first call, which the language makes thread-safe; the returned span stays valid
    // afterwards.
    static const FieldTable fields = MakeFields();
    return fields;
}

std::size_t FormatPacketNumber(long long value, char* out) {
    // A long long needs at most 20 characters, so the conversion always fits.
    return static_cast<std::size_t>(std::to_chars(out, out + kMaxPacketFieldText, value).ptr - out);
}

std::size_t FormatPacketTime(const PacketPlace& place, char* out) {
    // Exact to the nanosecond: integer seconds and nine digits, no floating point. The
    // magnitude is taken in unsigned arithmetic, which holds even the most negative value.
    const int64_t since = place.sinceFirstNs;
    std::size_t n = 0;
    if (since < 0) out[n++] = '-';
    // For -1500000000 the magnitude is 1500000000, and the text becomes -1.500000000.
    const uint64_t magnitude =
        since < 0 ? 0 - static_cast<uint64_t>(since) : static_cast<uint64_t>(since);
    n += static_cast<std::size_t>(
        std::to_chars(out + n, out + kMaxPacketFieldText, magnitude / kNsPerSecond).ptr -
        (out + n));
    out[n++] = '.';
    PutDigits(out + n, static_cast<int64_t>(magnitude % kNsPerSecond), 9);
    return n + 9;
}

std::size_t FormatPacketVolts(const uint8_t* packet, char* out) {
    char volts[kVoltageTextSize];
    FormatVoltage(packet[kBattery], volts);
    const std::size_t n = std::strlen(volts);
    std::memcpy(out, volts, n);
    return n;
}

std::size_t FormatUtcNs(int64_t unixTimeNs, char* out) {
    int64_t seconds = unixTimeNs / kNsPerSecond;
    int64_t ns = unixTimeNs % kNsPerSecond;
    // Division truncates towards zero, so times before 1970 leave a negative remainder, and a
    // second is borrowed. For -1 ns this gives second -1 and 999999999 ns; the same step below
    // then gives day -1 and second 86399.
    if (ns < 0) {
        ns += kNsPerSecond;
        --seconds;
    }
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // The proleptic Gregorian date of a day count since 1970-01-01, by whole 400-year eras,
    // so no time zone or C library state is involved (and no call can fail).
    const int64_t z = days + 719468;
    // The shift above moves day 0 to 0000-03-01. With years starting in March, the leap day comes
    // last and does not disturb the month arithmetic.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March hold 153 days, which gives the month without a table. 1970-01-01 has
    // dayOfYear 306, so monthFromMarch is 10, day is 1 and month is 1.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February belong to the March-based year that began before them, so they need one
    // added.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // int64 nanoseconds span the years 1677..2262: always four digits.
    PutDigits(out, year, 4);
    out[4] = '-';
    PutDigits(out + 5, month, 2);
    out[7] = '-';
    PutDigits(out + 8, day, 2);
    out[10] = 'T';
    PutDigits(out + 11, secondOfDay / 3600, 2);
    out[13] = ':';
    PutDigits(out + 14, secondOfDay / 60 % 60, 2);
    out[16] = ':';
    PutDigits(out + 17, secondOfDay % 60, 2);
    out[19] = '.';
    PutDigits(out + 20, ns, 9);
    out[29] = 'Z';
    return 30;
}
