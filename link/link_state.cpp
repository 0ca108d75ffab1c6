// The link's state as a value: saved between reads and taken over again, so a player can
// start a link anywhere in a capture from the nearest saved state instead of from the start.
#include <algorithm>
#include <cstring>

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/voltage_text.h"

namespace {

// The cache slot of each read-out, as UpdateDashboard fills them: the robot's analog inputs
// first, the voltage, the operator interface's analog inputs one slot further on, then the
// team and the channel.
constexpr int kReadoutSlot[kReadoutCount] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 7, 15, 16};

}  // namespace

void DashLink::SaveState(State& state) const {
    for (int i = 0; i < kStatCount; ++i) state.stats[i] = Stat(i);
    std::memcpy(state.rxBuffer, m_rxBuffer, sizeof state.rxBuffer);
    state.rxFill = m_rxFill;
    state.rxInSync = m_rxInSync;
    state.rxPrevByte = m_rxPrevByte;
    state.rxSeeking = m_rxSeeking;
    state.unsyncedRunts = m_unsyncedRunts.load(std::memory_order_relaxed);
    state.expectedSeq = m_expectedSeq;
    for (int n = 0; n < kLedCount; ++n) state.ledState[n] = LedState(n);
    std::memcpy(state.numCache, m_numCache, sizeof state.numCache);
    state.skipCountdown = m_skipCountdown;
}

void DashLink::RestoreState(const State& state) {
    for (int i = 0; i < kStatCount; ++i)
        m_stats[i].store(state.stats[i], std::memory_order_relaxed);
    std::memcpy(m_rxBuffer, state.rxBuffer, sizeof state.rxBuffer);
    // Between reads the framer holds less than a frame; a state from elsewhere is held to it.
    m_rxFill = state.rxFill >= 0 && state.rxFill < kPacketSize ? state.rxFill : 0;
    m_rxInSync = state.rxInSync;
    m_rxPrevByte = state.rxPrevByte;
    m_rxSeeking = state.rxSeeking;
    m_unsyncedRunts.store(state.unsyncedRunts, std::memory_order_relaxed);
    m_expectedSeq = state.expectedSeq;
    m_ledOn = 0;
    m_ledOdd = 0;
    for (int n = 0; n < kLedCount; ++n) {
        const int value = state.ledState[n];
        m_ledState[n].store(value, std::memory_order_relaxed);
        if (value == 1) m_ledOn |= 1u << n;
        if (value != 0 && value != 1) m_ledOdd |= 1u << n;
        // Every lamp is drawn again: the window's picture may show any other moment.
        m_sink.ShowLed(n, LedColors[n][value != 0 ? 1 : 0]);
    }
    std::memcpy(m_numCache, state.numCache, sizeof m_numCache);
    // A state from a link of another display rate (a player's) counts down no longer than
    // this link's rate.
    m_skipCountdown = std::min(state.skipCountdown, skipFrames());
    for (int k = 0; k < kReadoutCount; ++k) {
        const int value = m_numCache[kReadoutSlot[k]];
        if (value < 0) {
            m_sink.ClearReadout(k);
        } else if (k == kReadoutVoltage) {
            char text[kVoltageTextSize];
            FormatVoltage(static_cast<uint8_t>(value), text);
            m_sink.ShowVoltage(text);
        } else {
            m_sink.ShowNumber(k, static_cast<unsigned>(value));
        }
    }
}

void DashLink::ShowWhole(const uint8_t* packet) {
    // With the countdown run out the next packet refreshes every read-out; this is that
    // packet, and the countdown starts again behind it.
    m_skipCountdown = 0;
    UpdateDashboard(kPacketSize, packet);
}
