// The frame stream of the operator-interface simulator: a lively demo pattern in valid
// frames (FF FF + 24-byte packet, consecutive sequence numbers, CRC sealed), with optional
// faults drawn from a seeded generator so a run can be repeated exactly.
//
// Payloads never hold two adjacent 0xFF (a receiver would take them for a sync marker), and
// noise never holds 0xFF at all, so every fault has one predictable cost at the receiver;
// the tally keeps what a freshly started receiver is expected to count.
// Single-threaded; plain data, no I/O.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "link/dash_packet.h"

struct StreamOptions {
    int team = 1234;     // 0..4095
    int channel = 7;     // 0..63
    double drop = 0;     // probability that a frame is left out
    double corrupt = 0;  // ... that one payload byte of a frame is changed
    double noise = 0;    // ... that 1..8 junk bytes go before a frame
    double repeat = 0;   // ... that a frame is sent twice
    uint64_t seed = 1;
    // A sagging battery in place of the demo's wandering one: from `batteryFrom` volts to
    // `batteryTo` in a straight line over `batteryOverSeconds` of stream (frame n is n /
    // `frameRate` seconds in), then staying there. Volts are those the read-out shows.
    bool batterySag = false;
    double batteryFrom = 12.4;
    double batteryTo = 10.2;
    double batteryOverSeconds = 60;
    double frameRate = 19200.0 / 10.0 / (2 + kPacketSize);  // the line rate
};

struct StreamTally {
    uint64_t frames = 0;   // frames made (each with its own sequence number)
    uint64_t written = 0;  // frames put on the line, repeats included
    uint64_t bytes = 0;
    uint64_t dropped = 0;
    uint64_t corrupted = 0;
    uint64_t noiseBursts = 0;
    uint64_t noiseBytes = 0;
    uint64_t repeated = 0;
    // What a receiver that starts with this stream counts.
    uint64_t expectRxOk = 0;
    uint64_t expectBadCk = 0;
    uint64_t expectWrongSeq = 0;
    uint64_t expectRunt = 0;    // one per noise burst
    uint64_t expectRxAttn = 0;  // one per frame written
};

class FrameStream {
  public:
    explicit FrameStream(const StreamOptions& options);

    // Appends the bytes of the next frame (with its noise and repeat, if drawn) to `out`.
    void Next(std::vector<uint8_t>& out);

    // The demo packet for frame number `index`, sealed, with sequence number index mod 256.
    void DemoPacket(uint64_t index, uint8_t* packet) const;

    const StreamTally& tally() const { return m_tally; }

  private:
    bool Draw(double probability);
    void Corrupt(uint8_t* packet);
    void Expect(const uint8_t* packet);

    StreamOptions m_options;
    std::mt19937_64 m_random;
    StreamTally m_tally;
    int m_expectedSeq = -1;
};

// The raw battery byte whose read-out is nearest to `volts`: 0..254, since 255 beside a CRC
// byte of 0xFF would make a marker.
uint8_t BatteryRawForVolts(double volts);

// True when `packet` holds no two adjacent 0xFF.
bool PayloadIsFramable(const uint8_t* packet);
