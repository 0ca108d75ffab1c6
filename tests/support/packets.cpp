/*
 * Builds the byte vectors tests feed to the link: a packet is filled and sealed, given its two
 * leading FF bytes, and joined with others into one stream.
 */
#include "tests/support/packets.h"

#include <algorithm>

#include "link/dash_packet.h"

Bytes MakePacket(int seq, std::initializer_list<std::pair<int, uint8_t>> fields) {
    Bytes p(kPacketSize, 0);
    p[kSequence] = static_cast<uint8_t>(seq);
    for (const auto& [index, value] : fields) p[index] = value;
    // Sealing comes last because the CRC must match the fields set above.
    SealPacket(p.data());
    return p;
}

Bytes Frame(const Bytes& packet) {
    Bytes f(packet.size() + 2, 0xFF);
    std::copy(packet.begin(), packet.end(), f.begin() + 2);
    return f;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
