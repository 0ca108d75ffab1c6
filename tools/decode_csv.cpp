/*
 * Formats CSV into a fixed buffer that Row writes out as it fills; the caller must call Flush
 * after the last row. Header and Row walk the same PacketFields() list, which keeps names and
 * values in step.
 */
#include "tools/decode_csv.h"

#include <cstring>

void CsvWriter::PutText(const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(m_buffer + m_used, text, n);
    m_used += n;
}

void CsvWriter::Header() {
    bool first = true;
    for (const PacketField& field : PacketFields()) {
        if (!first) Put(',');
        first = false;
        PutText(field.name);
    }
    Put('\n');
}

void CsvWriter::Row(const uint8_t* packet, const PacketPlace& place) {
    // kMaxRow must cover the longest row, newline included: room is made only here, once m_used
    // passes 65536 - 512 = 65024.
    if (m_used + kMaxRow > kBufferSize) Flush();
    bool first = true;
    for (const PacketField& field : PacketFields()) {
        if (!first) Put(',');
        first = false;
        m_used += FormatPacketField(field, packet, place, m_buffer + m_used);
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
