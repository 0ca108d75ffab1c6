// The decode tool's CSV mode: one row per accepted packet, its fields read straight from the
// packet bytes (whatever the display throttle would have shown).
#pragma once

#include <cstdint>
#include <cstdio>

// Columns: packet (1-based count of accepted packets), offset (stream position of the
// packet's first byte, after the sync marker), sequence, team, channel, battery_raw,
// battery_volts, then the 45 signals under their default labels: the 32 LED bits as 0/1 and
// the 13 analog values.
void PrintCsvHeader(FILE* out);
void PrintCsvRow(FILE* out, long long packetIndex, long long offset, const uint8_t* packet);
