// The decode tool's CSV: a header, then one row per accepted packet with its fields read
// straight from the packet bytes (whatever the display throttle would have shown). The columns
// are link/packet_fields.h's list, which the remote stream's packet messages share. Rows are
// formatted into a large buffer and written in blocks, since an hour of stream is a quarter of
// a million rows. Single-threaded; writes to a caller-owned stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "link/packet_fields.h"

class CsvWriter {
  public:
    explicit CsvWriter(FILE* out) : m_out(out) {}
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Columns: time (seconds after the capture's first record), utc (ISO 8601), packet
    // (1-based count of accepted packets), offset (stream position of the packet's first
    // byte, after the sync marker), sequence, team, channel, battery_raw, battery_volts,
    // then the 45 signals under their default labels: the 32 LED bits as 0/1 and the 13
    // analog values. Raw input has no times: its time and utc fields stay empty.
    void Header();
    void Row(const uint8_t* packet, const PacketPlace& place);
    // Writes what is buffered; false when the stream reports an error.
    bool Flush();

  private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    static constexpr std::size_t kMaxRow = 512;

    void Put(char c) { m_buffer[m_used++] = c; }
    void PutText(const char* text);

    FILE* m_out;
    char m_buffer[kBufferSize];
    std::size_t m_used = 0;
};
