// The dashboard decoder: LEDs on every accepted packet, numeric fields and the voltage text on
// one in the link's SkipFrames + 1, each control touched only when its content changes.
#include <bit>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

// clang-format off
const int LedColors[kLedCount][2] = {
    // byte 23, robot controller status
    {kLedGrey, kLedYellow}, {kLedGrey, kLedRed},    {kLedGrey, kLedGreen}, {kLedGrey, kLedRed},
    {kLedGrey, kLedYellow}, {kLedGrey, kLedRed},    {kLedGrey, kLedGreen}, {kLedGrey, kLedRed},
    // byte 17, robot feedback
    {kLedGrey, kLedGreen},  {kLedGrey, kLedRed},    {kLedGrey, kLedGreen}, {kLedGrey, kLedRed},
    {kLedGrey, kLedRed},    {kLedGrey, kLedGreen},  {kLedGrey, kLedRed},   {kLedGrey, kLedGreen},
    // bytes 1 and 3, switches 1..16
    {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen}, {kLedGrey, kLedGreen},
    {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen}, {kLedGrey, kLedGreen},
    {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen}, {kLedGrey, kLedGreen},
    {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen},  {kLedGrey, kLedGreen}, {kLedGrey, kLedGreen},
};
// clang-format on

namespace {

// The voltage's cache slot; the operator interface's read-outs take the slots after it, and
// the team and channel two slots further on.
constexpr int kVoltageSlot = 7;
constexpr int kTeamSlot = 15;
constexpr int kChannelSlot = 16;

}  // namespace

int DashLink::LedState(int n) const {
    if (n < 0 || n >= kLedCount) return 0;
    return m_ledState[n].load(std::memory_order_relaxed);
}

void DashLink::SetLedState(int n, int value) {
    ORV_ASSERT(n >= 0);
    ORV_ASSERT_AS(n < kLedCount, "n < NLEDS");
    if (n < 0 || n >= kLedCount) return;
    if (m_ledState[n].load(std::memory_order_relaxed) == value) return;
    // The state is recorded before the drawing so that a repaint racing with this call can
    // only ever draw the new state.
    m_ledState[n].store(value, std::memory_order_relaxed);
    const uint32_t bit = 1u << n;
    m_ledOn = value == 1 ? m_ledOn | bit : m_ledOn & ~bit;
    m_ledOdd = value != 0 && value != 1 ? m_ledOdd | bit : m_ledOdd & ~bit;
    m_sink.ShowLed(n, LedColors[n][value != 0 ? 1 : 0]);
}

void DashLink::SetNumber(int slot, int readout, int value) {
    ORV_ASSERT(slot >= 0 && slot < kNumCacheSlots);
    if (slot < 0 || slot >= kNumCacheSlots) return;
    if (m_numCache[slot] == value) return;
    m_sink.ShowNumber(readout, static_cast<unsigned>(value));
    m_numCache[slot] = value;
}

void DashLink::UpdateDashboard(int length, const uint8_t* bytes) {
    const auto* m = reinterpret_cast<const DashPacket*>(bytes);
    const auto n = static_cast<unsigned>(length);
    ORV_ASSERT(n >= sizeof(*m));
    if (n < sizeof(*m)) return;
    const uint8_t* p = m->bytes;

    // Only LEDs whose bit differs from their state can change; they go in index order.
    const uint32_t bits = LedMask(p);
    for (uint32_t changed = (bits ^ m_ledOn) | m_ledOdd; changed != 0; changed &= changed - 1) {
        const int led = std::countr_zero(changed);
        SetLedState(led, (bits >> led) & 1);
    }

    const int32_t skip = m_skipFrames.load(std::memory_order_relaxed);
    if (skip > 0) {
        const int32_t countdown = m_skipCountdown;
        m_skipCountdown = countdown - 1;
        if (countdown > 0) return;
    }
    m_skipCountdown = skip;

    for (int k = 0; k < kRobotAnalogCount; ++k) SetNumber(k, k, p[kAnalogBytes[k]]);
    if (m_numCache[kVoltageSlot] != p[kBattery]) {
        char text[kVoltageTextSize];
        FormatVoltage(p[kBattery], text);
        m_sink.ShowVoltage(text);
        m_numCache[kVoltageSlot] = p[kBattery];
    }
    for (int k = kRobotAnalogCount; k < kAnalogCount; ++k) SetNumber(k + 1, k, p[kAnalogBytes[k]]);
    SetNumber(kTeamSlot, kReadoutTeam, TeamNumber(p));
    SetNumber(kChannelSlot, kReadoutChannel, Channel(p));
}
