#include "link/dash_packet.h"

#include <array>

#include "app/diag.h"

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

uint16_t ComputeCrc(const uint8_t* packet) {
    // Shifting the 22 bytes and then two zero bytes leaves the CRC in the register.
    uint16_t r = static_cast<uint16_t>(packet[1] << 8 | packet[0]);
    for (int i = 2; i < kPacketSize; ++i) {
        if (i == kCrcLow || i == kCrcHigh) continue;
        r = ShiftByte(r, packet[i]);
    }
    r = ShiftByte(r, 0);
    r = ShiftByte(r, 0);
    return r;
}

void SealPacket(uint8_t* packet) {
    uint16_t crc = ComputeCrc(packet);
    packet[kCrcLow] = static_cast<uint8_t>(crc);
    packet[kCrcHigh] = static_cast<uint8_t>(crc >> 8);
}
