#include "link/dash_packet.h"

#include <array>
#include <cstring>

#include "base/diag.h"

namespace {

// Reflected polynomial 0x6F63: the value XORed into the register when a 1 bit falls out.
constexpr uint16_t kReflectedPoly = 0xC6F6;

// One byte through eight shift steps, as a table for the reflected CRC. Shifting a data byte
// into the high end of R while the low byte falls out is the same as the usual reflected
// table step with the data entering eight places later, so the table is indexed by the low
// register byte alone and the data byte lands in the high byte.
constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kReflectedPoly : r >> 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kTable = MakeTable();

inline uint16_t ShiftByte(uint16_t r, uint8_t data) {
    return static_cast<uint16_t>(kTable[r & 0xFF] ^ (r >> 8) ^ (data << 8));
}

// The same CRC in its direct form, four bytes per step: kSliced[k][i] is the register after
// byte i is followed by k zero bytes. Four independent look-ups per step instead of a chain of
// four, which is what bounds the receive path's speed.
constexpr std::array<std::array<uint16_t, 256>, 4> MakeSlicedTables() {
    std::array<std::array<uint16_t, 256>, 4> tables{};
    tables[0] = MakeTable();
    for (int k = 1; k < 4; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}
constexpr auto kSliced = MakeSlicedTables();

// CRC of the 22 protected bytes, in order, from a zero register.
uint16_t ProtectedCrc(const uint8_t* p) {
    uint8_t b[24];
    std::memcpy(b, p, 13);           // bytes 0..12
    b[13] = p[kBattery];             // byte 14
    std::memcpy(b + 14, p + 16, 8);  // bytes 16..23
    b[22] = b[23] = 0;               // padding, not shifted in
    uint16_t crc = 0;
    int i = 0;
    for (; i + 4 <= 20; i += 4) {
        const uint16_t x = static_cast<uint16_t>(crc ^ (b[i] | b[i + 1] << 8));
        crc = static_cast<uint16_t>(kSliced[3][x & 0xFF] ^ kSliced[2][x >> 8] ^
                                    kSliced[1][b[i + 2]] ^ kSliced[0][b[i + 3]]);
    }
    for (; i < 22; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kSliced[0][(crc ^ b[i]) & 0xFF]);
    return crc;
}

}  // namespace

void CrcShift(const uint8_t* bytes, int n, int first, int last, uint8_t& low, uint8_t& high) {
    ORV_ASSERT(last < n);
    ORV_ASSERT(first < n);
    if (last >= n || first >= n || first < 0) return;
    uint16_t r = static_cast<uint16_t>(high << 8 | low);
    for (int i = first; i <= last; ++i) r = ShiftByte(r, bytes[i]);
    low = static_cast<uint8_t>(r);
    high = static_cast<uint8_t>(r >> 8);
}

void CheckCrc(const uint8_t* packet, int n, uint8_t& lowResidual, uint8_t& highResidual) {
    if (n >= kPacketSize) {
        // Shifting the stored CRC in after the 22 bytes leaves their CRC XOR the stored one.
        const uint16_t stored = static_cast<uint16_t>(packet[kCrcHigh] << 8 | packet[kCrcLow]);
        const uint16_t residual = ProtectedCrc(packet) ^ stored;
        lowResidual = static_cast<uint8_t>(residual);
        highResidual = static_cast<uint8_t>(residual >> 8);
        return;
    }
    // A short packet takes the register path, whose range checks report it.
    uint8_t low = packet[0];
    uint8_t high = packet[1];
    CrcShift(packet, n, 2, 12, low, high);
    CrcShift(packet, n, 14, 14, low, high);
    CrcShift(packet, n, 16, 23, low, high);
    CrcShift(packet, n, kCrcLow, kCrcLow, low, high);
    CrcShift(packet, n, kCrcHigh, kCrcHigh, low, high);
    lowResidual = low;
    highResidual = high;
}

uint16_t ComputeCrc(const uint8_t* packet) { return ProtectedCrc(packet); }

void SealPacket(uint8_t* packet) {
    uint16_t crc = ComputeCrc(packet);
    packet[kCrcLow] = static_cast<uint8_t>(crc);
    packet[kCrcHigh] = static_cast<uint8_t>(crc >> 8);
}
