#include "tools/decode_csv.h"

#include <time.h>

#include <charconv>
#include <cstring>
#include <ctime>

#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// Nine digits of nanoseconds, with leading zeros.
char* PutNanoseconds(char* p, int64_t ns) {
    for (int i = 8; i >= 0; --i) {
        p[i] = static_cast<char>('0' + ns % 10);
        ns /= 10;
    }
    return p + 9;
}

}  // namespace

void CsvWriter::PutText(const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(m_buffer + m_used, text, n);
    m_used += n;
}

void CsvWriter::PutNumber(long long value) {
    const auto result = std::to_chars(m_buffer + m_used, m_buffer + kBufferSize, value);
    m_used = static_cast<std::size_t>(result.ptr - m_buffer);
}

void CsvWriter::PutTime(const CsvTime& time) {
    // Seconds after the first record, exact to the nanosecond.
    int64_t since = time.sinceFirstNs;
    if (since < 0) {
        Put('-');
        since = -since;
    }
    PutNumber(since / kNsPerSecond);
    Put('.');
    m_used = static_cast<std::size_t>(PutNanoseconds(m_buffer + m_used, since % kNsPerSecond) -
                                      m_buffer);
    Put(',');
    int64_t second = time.unixTimeNs / kNsPerSecond;
    int64_t ns = time.unixTimeNs % kNsPerSecond;
    if (ns < 0) {
        ns += kNsPerSecond;
        --second;
    }
    if (second != m_cachedSecond) {
        const time_t t = static_cast<time_t>(second);
        struct tm utc;
        if (::gmtime_r(&t, &utc) == nullptr ||
            std::strftime(m_cachedDate, sizeof m_cachedDate, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
            m_cachedDate[0] = '\0';
        }
        m_cachedSecond = second;
    }
    PutText(m_cachedDate);
    Put('.');
    m_used = static_cast<std::size_t>(PutNanoseconds(m_buffer + m_used, ns) - m_buffer);
    Put('Z');
}

void CsvWriter::Header() {
    PutText("time,utc,packet,offset,sequence,team,channel,battery_raw,battery_volts");
    for (const char* label : kDefaultLabels) {
        Put(',');
        PutText(label);
    }
    Put('\n');
}

void CsvWriter::Row(long long packetIndex, long long offset, const uint8_t* p,
                    const CsvTime* time) {
    if (m_used + kMaxRow > kBufferSize) Flush();
    if (time != nullptr)
        PutTime(*time);
    else
        Put(',');
    Put(',');
    PutNumber(packetIndex);
    Put(',');
    PutNumber(offset);
    Put(',');
    PutNumber(p[kSequence]);
    Put(',');
    PutNumber(TeamNumber(p));
    Put(',');
    PutNumber(Channel(p));
    Put(',');
    PutNumber(p[kBattery]);
    Put(',');
    char volts[kVoltageTextSize];
    FormatVoltage(p[kBattery], volts);
    PutText(volts);
    const uint32_t leds = LedMask(p);
    for (int n = 0; n < kLedCount; ++n) {
        Put(',');
        Put(static_cast<char>('0' + ((leds >> n) & 1)));
    }
    for (int k = 0; k < kAnalogCount; ++k) {
        Put(',');
        PutNumber(p[kAnalogBytes[k]]);
    }
    Put('\n');
}

bool CsvWriter::Flush() {
    if (m_used != 0 && std::fwrite(m_buffer, 1, m_used, m_out) != m_used) {
        m_used = 0;
        return false;
    }
    m_used = 0;
    return std::fflush(m_out) == 0;
}
