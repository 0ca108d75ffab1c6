#include "tools/simulate_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "link/packet_map.h"
#include "link/voltage_text.h"

namespace {

// 0..254 going up and down with the given period in frames; 255 would be half a marker.
uint8_t Triangle(uint64_t index, uint64_t period, uint64_t phase) {
    const uint64_t t = (index + phase) % period;
    const uint64_t half = period / 2;
    const uint64_t up = t < half ? t : period - t;
    return static_cast<uint8_t>(up * 254 / half);
}

}  // namespace

uint8_t BatteryRawForVolts(double volts) {
    const long tenths = std::lround(volts * 10);
    // The read-out rises by less than a tenth per raw step, so the first raw that reaches
    // the tenths shows exactly them.
    for (int raw = 0; raw < 255; ++raw) {
        if (VoltageTenths(static_cast<uint8_t>(raw)) >= tenths) return static_cast<uint8_t>(raw);
    }
    return 254;
}

bool PayloadIsFramable(const uint8_t* packet) {
    for (int i = 1; i < kPacketSize; ++i) {
        if (packet[i] == 0xFF && packet[i - 1] == 0xFF) return false;
    }
    return true;
}

FrameStream::FrameStream(const StreamOptions& options)
    : m_options(options), m_random(options.seed) {}

void FrameStream::DemoPacket(uint64_t index, uint8_t* p) const {
    std::memset(p, 0, kPacketSize);
    // Robot analog inputs sweep at different speeds.
    for (int k = 0; k < kRobotAnalogCount; ++k) {
        p[kAnalogBytes[k]] = Triangle(index, 148 + 60 * k, 37 * k);
    }
    // One switch lit at a time, walking across all sixteen.
    const unsigned walking = 1u << ((index / 8) % 16);
    p[kSwitches1to8] = static_cast<uint8_t>(walking & 0xFF);
    p[kSwitches9to16] = static_cast<uint8_t>(walking >> 8);
    p[kTeamHigh] = static_cast<uint8_t>((m_options.team >> 8) & 0x0F);
    p[kTeamLow] = static_cast<uint8_t>(m_options.team & 0xFF);
    p[kChannel] = static_cast<uint8_t>(m_options.channel & 0x3F);
    p[kSequence] = static_cast<uint8_t>(index & 0xFF);
    // Battery wandering around 12 V (raw 188 reads 12.0), or sagging as asked.
    if (m_options.batterySag) {
        const double seconds = static_cast<double>(index) / m_options.frameRate;
        const double done = std::min(1.0, seconds / m_options.batteryOverSeconds);
        p[kBattery] = BatteryRawForVolts(m_options.batteryFrom +
                                         (m_options.batteryTo - m_options.batteryFrom) * done);
    } else {
        p[kBattery] = static_cast<uint8_t>(184 + Triangle(index, 1100, 0) / 32);
    }
    // Operator interface: joystick axes and wheels.
    for (int k = kRobotAnalogCount; k < kAnalogCount; ++k) {
        const int j = k - kRobotAnalogCount;
        p[kAnalogBytes[k]] = Triangle(index, 90 + 44 * j, 11 * j);
    }
    // Feedback: PWM 1 forward/reverse, PWM 2 forward/reverse and the relays take turns.
    static const uint8_t kFeedback[6] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x80};
    p[kFeedbackBits] = kFeedback[(index / 37) % 6];
    if ((index / 53) % 2 == 1) p[kFeedbackBits] |= 0x10;  // relay 1 reverse
    // Valid Rx and Basic Run lit; Tether Detect blinking slowly.
    p[kStatusBits] = 0x44 | ((index / 150) % 2 == 1 ? 0x01 : 0x00);
    SealPacket(p);
}

bool FrameStream::Draw(double probability) {
    if (probability <= 0) return false;
    const double u = static_cast<double>(m_random() >> 11) * 0x1.0p-53;
    return u < probability;
}

void FrameStream::Corrupt(uint8_t* packet) {
    const int start = static_cast<int>(m_random() % kPacketSize);
    const int bit = static_cast<int>(m_random() % 8);
    // Pick the first change from the drawn one on that keeps the payload framable.
    for (int i = 0; i < kPacketSize * 8; ++i) {
        const int pos = (start + i / 8) % kPacketSize;
        const uint8_t mask = static_cast<uint8_t>(1u << ((bit + i) % 8));
        packet[pos] ^= mask;
        if (PayloadIsFramable(packet)) return;
        packet[pos] ^= mask;
    }
}

void FrameStream::Expect(const uint8_t* packet) {
    ++m_tally.written;
    ++m_tally.expectRxAttn;
    m_tally.bytes += 2 + kPacketSize;
    uint8_t low, high;
    CheckCrc(packet, kPacketSize, low, high);
    if (low != 0 || high != 0) {
        ++m_tally.expectBadCk;
    } else if (m_expectedSeq != -1 && m_expectedSeq != packet[kSequence]) {
        ++m_tally.expectWrongSeq;
    } else {
        ++m_tally.expectRxOk;
    }
    m_expectedSeq = (packet[kSequence] + 1) & 0xFF;
}

void FrameStream::Next(std::vector<uint8_t>& out) {
    uint8_t packet[kPacketSize];
    DemoPacket(m_tally.frames, packet);
    ++m_tally.frames;
    if (Draw(m_options.drop)) {
        ++m_tally.dropped;
        return;
    }
    if (Draw(m_options.noise)) {
        const int length = 1 + static_cast<int>(m_random() % 8);
        for (int i = 0; i < length; ++i) out.push_back(static_cast<uint8_t>(m_random() % 0xFF));
        ++m_tally.noiseBursts;
        ++m_tally.expectRunt;
        m_tally.noiseBytes += length;
        m_tally.bytes += length;
    }
    if (Draw(m_options.corrupt)) {
        Corrupt(packet);
        ++m_tally.corrupted;
    }
    const int copies = Draw(m_options.repeat) ? 2 : 1;
    if (copies == 2) ++m_tally.repeated;
    for (int c = 0; c < copies; ++c) {
        out.push_back(0xFF);
        out.push_back(0xFF);
        out.insert(out.end(), packet, packet + kPacketSize);
        Expect(packet);
    }
}
