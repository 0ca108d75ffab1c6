// Which packet byte holds which dashboard signal: the one byte map the decoder, the decode
// tool's CSV, the simulator and the plots all read. Signal n (0..44) is the one shown by
// control 1101 + n and labelled by control 1201 + n: LEDs 0..31, then the 13 read-outs.
#pragma once

#include <cstdint>

#include "link/dash_packet.h"

inline constexpr int kLedCount = 32;
inline constexpr int kAnalogCount = 13;
inline constexpr int kRobotAnalogCount = 7;  // analog 0..6 are the robot's, 7..12 the OI's
inline constexpr int kSignalCount = kLedCount + kAnalogCount;

// LEDs 8k .. 8k+7 are bits 0..7 of byte kLedBytes[k].
inline constexpr int kLedBytes[kLedCount / 8] = {kStatusBits, kFeedbackBits, kSwitches1to8,
                                                 kSwitches9to16};
// Analog value k (read-out control 1133 + k): robot inputs 1..7, then the operator
// interface's Port 2 Y, Port 1 Y, Port 4 Y, Port 3 Y, Port 2 Wheel, Port 1 Wheel.
inline constexpr int kAnalogBytes[kAnalogCount] = {0, 2, 4, 6, 8, 10, 12, 16, 18, 19, 20, 21, 22};

// LED n's bit (0 or 1).
inline int LedBit(const uint8_t* p, int n) { return (p[kLedBytes[n / 8]] >> (n % 8)) & 1; }

// The 32 LED bits as one mask, bit n for LED n.
inline uint32_t LedMask(const uint8_t* p) {
    return static_cast<uint32_t>(p[kLedBytes[0]]) | static_cast<uint32_t>(p[kLedBytes[1]]) << 8 |
           static_cast<uint32_t>(p[kLedBytes[2]]) << 16 |
           static_cast<uint32_t>(p[kLedBytes[3]]) << 24;
}

// Signal n's value: an LED as 0/1, a read-out as 0..255.
inline int SignalValue(const uint8_t* p, int n) {
    return n < kLedCount ? LedBit(p, n) : p[kAnalogBytes[n - kLedCount]];
}
