#include "tools/json_sink.h"

#include "link/default_labels.h"
#include "res/resource_ids.h"

void PrintJsonString(FILE* out, const char* text) {
    std::fputc('"', out);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"':
                std::fputs("\\\"", out);
                break;
            case '\\':
                std::fputs("\\\\", out);
                break;
            case '\n':
                std::fputs("\\n", out);
                break;
            case '\r':
                std::fputs("\\r", out);
                break;
            case '\t':
                std::fputs("\\t", out);
                break;
            default:
                // Control bytes and bytes from 0x7F up are escaped by their byte value
                // (\u00XX, their Latin-1 reading), so the output is ASCII whatever the line
                // holds.
                if (c < 0x20 || c >= 0x7F) {
                    std::fprintf(out, "\\u%04x", c);
                } else {
                    std::fputc(c, out);
                }
        }
    }
    std::fputc('"', out);
}

void JsonEventSink::ShowLed(int led, int color) {
    if (!m_printEvents) return;
    std::fprintf(m_out, "{\"op\":\"led\",\"id\":%d,\"name\":", kEventLampIdBase + led);
    PrintJsonString(m_out, led >= 0 && led < kLedCount ? kDefaultLabels[led] : "");
    std::fprintf(m_out, ",\"color\":%d}\n", color);
}

void JsonEventSink::ShowNumber(int readout, unsigned value) {
    if (!m_printEvents) return;
    std::fprintf(m_out, "{\"op\":\"int\",\"id\":%d,\"name\":", kEventReadoutIdBase + readout);
    PrintJsonString(m_out, ReadoutName(readout));
    std::fprintf(m_out, ",\"value\":%u}\n", value);
}

void JsonEventSink::ShowVoltage(const char* text) {
    if (!m_printEvents) return;
    std::fprintf(m_out, "{\"op\":\"text\",\"id\":%d,\"name\":", kEventVoltageId);
    PrintJsonString(m_out, ReadoutName(kReadoutVoltage));
    std::fputs(",\"value\":", m_out);
    PrintJsonString(m_out, text);
    std::fputs("}\n", m_out);
}

void JsonEventSink::Log(const char* line) {
    if (!m_printEvents) return;
    std::fputs("{\"op\":\"log\",\"line\":", m_out);
    PrintJsonString(m_out, line);
    std::fputs("}\n", m_out);
}

void PrintStatsLine(FILE* out, const DashLink& link) {
    std::fputs("{\"op\":\"stats\"", out);
    // The "op" member comes first, so each counter can start with a comma. Names are printed
    // unescaped and must not need escaping.
    for (int i = 0; i < kStatCount; ++i)
        std::fprintf(out, ",\"%s\":%d", kStatNames[i], link.Stat(i));
    std::fputs("}\n", out);
}
