// The 24-byte dashboard packet that follows the 0xFF 0xFF sync marker, its fields and its CRC.
// Pure data and arithmetic; no state.
#pragma once

#include <cstdint>

inline constexpr int kPacketSize = 24;

struct DashPacket {
    uint8_t bytes[kPacketSize];
};
static_assert(sizeof(DashPacket) == kPacketSize);

// Byte positions of the fields that are not plain analog inputs.
enum DashByte : int {
    kSwitches1to8 = 1,
    kSwitches9to16 = 3,
    kTeamHigh = 5,
    kTeamLow = 7,
    kChannel = 9,
    kSequence = 11,
    kCrcLow = 13,
    kBattery = 14,
    kCrcHigh = 15,
    kFeedbackBits = 17,
    kStatusBits = 23,
};

inline int TeamNumber(const uint8_t* p) { return ((p[kTeamHigh] & 0x0F) << 8) | p[kTeamLow]; }
inline int Channel(const uint8_t* p) { return p[kChannel] & 0x3F; }

// Shifts bytes[first..last] into the register (low, high), each byte least significant bit
// first. Asserts last < n, then first < n; a range outside n is reported and not read.
void CrcShift(const uint8_t* bytes, int n, int first, int last, uint8_t& low, uint8_t& high);

// Runs the register over one packet (CRC bytes last) and hands back the residual; the packet
// is good exactly when both residual bytes are 0.
void CheckCrc(const uint8_t* packet, int n, uint8_t& lowResidual, uint8_t& highResidual);

// For senders: the CRC of the 22 protected bytes, and a packet with its CRC bytes filled in.
uint16_t ComputeCrc(const uint8_t* packet);
void SealPacket(uint8_t* packet);
