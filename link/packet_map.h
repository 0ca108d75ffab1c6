// Which packet byte holds which dashboard signal: the one byte map the decoder, the decode
// tool's CSV, the simulator and the plots all read. Signal n (0..44) is LED n for n < 32 and
// analog value n - 32 after them; each has one label.
#pragma once

#include <cstdint>

#include "link/dash_packet.h"

inline constexpr int kLedCount = 32;
inline constexpr int kAnalogCount = 13;
inline constexpr int kRobotAnalogCount = 7;  // analog 0..6 are the robot's, 7..12 the OI's
inline constexpr int kSignalCount = kLedCount + kAnalogCount;

// The lamps' colours: the index of the picture a lamp is drawn with.
enum LedColor : int { kLedGrey = 0, kLedGreen = 1, kLedRed = 2, kLedYellow = 3 };
inline constexpr int kLedColorCount = 4;

// The 16 read-outs: the 13 analog values (read-out k shows analog value k), then the battery
// voltage, the team number and the channel, in the order of their places on the picture's
// control plan.
enum Readout : int { kReadoutVoltage = kAnalogCount, kReadoutTeam, kReadoutChannel };
inline constexpr int kReadoutCount = kReadoutChannel + 1;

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
