// The stream's CSV, as `orvane-tool decode --csv` prints it and a recording's range exports
// it: a header, then one row per accepted packet with its fields read straight from the
// packet bytes (whatever the display throttle would have shown). Rows are formatted with
// std::to_chars into a large buffer and written in blocks, since an hour of stream is a
// quarter of a million rows. Single-threaded; writes to a caller-owned stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// When the packet arrived: the time of the capture record holding its last byte.
struct CsvTime {
    int64_t sinceFirstNs;  // after the capture's first record
    int64_t unixTimeNs;    // wall clock, UTC
};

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
    void Row(long long packetIndex, long long offset, const uint8_t* packet, const CsvTime* time);
    // Writes what is buffered; false when the stream reports an error.
    bool Flush();

  private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    static constexpr std::size_t kMaxRow = 512;

    void Put(char c) { m_buffer[m_used++] = c; }
    void PutText(const char* text);
    void PutNumber(long long value);
    void PutTime(const CsvTime& time);

    FILE* m_out;
    char m_buffer[kBufferSize];
    std::size_t m_used = 0;
    // The date and time of day of the last whole second written, "2024-05-01T18:04:05".
    int64_t m_cachedSecond = INT64_MIN;
    char m_cachedDate[24] = {};
};
