#include "tools/json_sink.h"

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

void JsonEventSink::SetLed(int id, int nColor) {
    if (m_printEvents) std::fprintf(m_out, "{\"op\":\"led\",\"id\":%d,\"color\":%d}\n", id, nColor);
}

void JsonEventSink::SetDlgItemInt(int id, unsigned value, bool isSigned) {
    if (!m_printEvents) return;
    if (isSigned) {
        std::fprintf(m_out, "{\"op\":\"int\",\"id\":%d,\"value\":%d}\n", id,
                     static_cast<int>(value));
    } else {
        std::fprintf(m_out, "{\"op\":\"int\",\"id\":%d,\"value\":%u}\n", id, value);
    }
}

void JsonEventSink::SetDlgItemText(int id, const char* text) {
    if (!m_printEvents) return;
    std::fprintf(m_out, "{\"op\":\"text\",\"id\":%d,\"value\":", id);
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
    for (int i = 0; i < NSTATS; ++i) std::fprintf(out, ",\"%s\":%d", kStatNames[i], link.Stat(i));
    std::fputs("}\n", out);
}
