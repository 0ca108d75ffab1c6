// The dashboard decoder: LEDs on every accepted packet, numeric fields and the voltage text on
// one in g_skipFrames + 1, each control touched only when its content changes.
#include <bit>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

static_assert(kLedCount == NLEDS && kSignalCount == NLABELS);

std::atomic<int32_t> g_skipFrames{0};

const int LedColors[NLEDS][2] = {
    {0, 3}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 1}, {0, 2},  // byte 23, status
    {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 2}, {0, 1}, {0, 2}, {0, 1},  // byte 17, feedback
    {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1},  // byte 1, switches 1..8
    {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1},  // byte 3, switches 9..16
};

namespace {

constexpr unsigned kMaxSkipFrames = 40;
constexpr int kDefaultSkipFrames = 8;

constexpr int kVoltageSlot = 7;

}  // namespace

int SkipFramesSetting(unsigned value) {
    if (value == ID_DISPLAY_UPDATE5) return kDefaultSkipFrames;
    if (value == ID_DISPLAY_UPDATE40) return 0;
    if (value > kMaxSkipFrames) return kDefaultSkipFrames;
    return static_cast<int>(value);
}

DashLink::DashLink(DashSink& sink) : m_sink(sink) { Init(); }

void DashLink::Init() {
    for (auto& b : m_rxBuffer) b = 0x55;
    m_rxFill = 0;
    m_rxInSync = 0;
    m_rxPrevByte = 0;
    m_expectedSeq = -1;
    m_teamFilter = -1;
    m_channelFilter = -1;
    for (auto& led : m_ledState) led.store(0, std::memory_order_relaxed);
    m_ledOn = 0;
    m_ledOdd = 0;
    for (auto& slot : m_numCache) slot = -1;
    m_skipCountdown = 0;
}

int DashLink::LedState(int n) const {
    if (n < 0 || n >= NLEDS) return 0;
    return m_ledState[n].load(std::memory_order_relaxed);
}

void DashLink::SetLedState(int n, int value) {
    ORV_ASSERT(n >= 0);
    ORV_ASSERT(n < NLEDS);
    if (n < 0 || n >= NLEDS) return;
    if (m_ledState[n].load(std::memory_order_relaxed) == value) return;
    // The state is recorded before the drawing so that a repaint racing with this call can
    // only ever draw the new state.
    m_ledState[n].store(value, std::memory_order_relaxed);
    const uint32_t bit = 1u << n;
    m_ledOn = value == 1 ? m_ledOn | bit : m_ledOn & ~bit;
    m_ledOdd = value != 0 && value != 1 ? m_ledOdd | bit : m_ledOdd & ~bit;
    m_sink.SetLed(IDC_LED0 + n, LedColors[n][value != 0 ? 1 : 0]);
}

void DashLink::SetNumber(int slot, int id, int value, bool isSigned) {
    ORV_ASSERT(slot >= 0 && slot < kNumCacheSlots);
    if (slot < 0 || slot >= kNumCacheSlots) return;
    if (m_numCache[slot] == value) return;
    m_sink.SetDlgItemInt(id, static_cast<unsigned>(value), isSigned);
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

    const int32_t skip = g_skipFrames.load(std::memory_order_relaxed);
    if (skip > 0) {
        const int32_t countdown = m_skipCountdown;
        m_skipCountdown = countdown - 1;
        if (countdown > 0) return;
    }
    m_skipCountdown = skip;

    for (int k = 0; k < kRobotAnalogCount; ++k)
        SetNumber(k, IDC_FIELD0 + k, p[kAnalogBytes[k]], false);
    if (m_numCache[kVoltageSlot] != p[kBattery]) {
        char text[kVoltageTextSize];
        FormatVoltage(p[kBattery], text);
        m_sink.SetDlgItemText(IDC_VOLTAGE, text);
        m_numCache[kVoltageSlot] = p[kBattery];
    }
    // The operator interface's read-outs take the cache slots after the voltage's.
    for (int k = kRobotAnalogCount; k < kAnalogCount; ++k)
        SetNumber(k + 1, IDC_FIELD0 + k, p[kAnalogBytes[k]], false);
    SetNumber(15, IDC_TEAM, TeamNumber(p), false);
    SetNumber(16, IDC_CHANNEL, Channel(p), false);
}
