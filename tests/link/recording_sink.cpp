/*
 * Turns each display or log call into one line of text, so that tests can compare calls and their
 * order as strings, and builds the packets and byte streams that tests send.
 */
#include "tests/link/recording_sink.h"

#include <algorithm>

#include "link/dash_packet.h"

void RecordingSink::SetLed(int id, int nColor) {
    events.push_back("led " + std::to_string(id) + " " + std::to_string(nColor));
}

// The value stays unsigned: -1 is recorded as 4294967295 with the word signed behind it.
void RecordingSink::SetDlgItemInt(int id, unsigned value, bool isSigned) {
    events.push_back("int " + std::to_string(id) + " " + std::to_string(value) +
                     (isSigned ? " signed" : ""));
}

void RecordingSink::SetDlgItemText(int id, const char* text) {
    events.push_back("text " + std::to_string(id) + " " + text);
}

void RecordingSink::Log(const char* line) { events.push_back(std::string("log ") + line); }

void RecordingSink::SetStatsText(const char* text) {
    events.push_back(std::string("stats ") + text);
}

Bytes MakePacket(int seq, std::initializer_list<std::pair<int, uint8_t>> fields) {
    Bytes p(kPacketSize, 0);
    p[kSequence] = static_cast<uint8_t>(seq);
    for (const auto& [index, value] : fields) p[index] = value;
    // Sealing comes last so that the CRC covers the fields; CRC bytes given in fields are
    // overwritten.
    SealPacket(p.data());
    return p;
}

Bytes Frame(const Bytes& packet) {
    // Filling with 0xFF leaves the first two bytes as the marker.
    Bytes f(packet.size() + 2, 0xFF);
    std::copy(packet.begin(), packet.end(), f.begin() + 2);
    return f;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
