// libFuzzer entry point for the clocks of a recording and of the alarms with extreme times:
// a player's position and due times (comm/playback_clock.h) at any anchor, speed and moment,
// and the alarm rules (the engine, the link's figures, the session's alarm watch over a packet
// history) fed packets, clocks, jumps and acknowledgements at times anywhere in int64_t.
// Nothing may overflow (the UndefinedBehaviorSanitizer ends the run), crash or hang; a
// position stays between its start and the recording's end, a due time after its anchor, and
// a deadline is never in the engine's past.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/alarm_watch.h"
#include "alarms/link_figures.h"
#include "base/saturating.h"
#include "comm/playback_clock.h"
#include "link/dash_packet.h"
#include "link/packet_history.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class Input {
  public:
    Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A time: mostly one of the edges of the range and what lies just inside them, else raw.
    int64_t Time() {
        static const int64_t kEdges[] = {std::numeric_limits<int64_t>::min(),
                                         std::numeric_limits<int64_t>::min() + 1,
                                         -1'000'000'000,
                                         -1,
                                         0,
                                         1,
                                         2'000'000'000,
                                         4'294'967'295'000'000'000,  // 2106, 32-bit seconds
                                         std::numeric_limits<int64_t>::max() - 1'000'000'000,
                                         std::numeric_limits<int64_t>::max() - 1,
                                         std::numeric_limits<int64_t>::max()};
        const uint8_t pick = Byte();
        if (pick < 176)
            return SaturatingAdd(kEdges[pick % (sizeof kEdges / sizeof kEdges[0])], Byte() - 128);
        int64_t raw = 0;
        for (int i = 0; i < 8; ++i)
            raw = static_cast<int64_t>(static_cast<uint64_t>(raw) << 8 | Byte());
        return raw;
    }
    double Speed() {
        static const double kSpeeds[] = {0.01,
                                         0.1,
                                         1,
                                         16,
                                         1000,
                                         0,
                                         -1,
                                         std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         1e-300};
        return kSpeeds[Byte() % (sizeof kSpeeds / sizeof kSpeeds[0])];
    }
    int32_t Counter() { return static_cast<int32_t>(static_cast<uint32_t>(Time())); }

  private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::vector<AlarmRule> Rules() {
    std::vector<AlarmRule> rules(4);
    rules[0].id = "quiet";
    rules[0].condition = AlarmCondition::kNoPacket;
    rules[0].threshold = 2;
    rules[1].id = "battery";
    rules[1].quantity = AlarmQuantity::kBatteryVolts;
    rules[1].condition = AlarmCondition::kBelow;
    rules[1].threshold = 11;
    rules[1].delayMs = 3000;
    rules[2].id = "rate";
    rules[2].quantity = AlarmQuantity::kFramesPerSecond;
    rules[2].condition = AlarmCondition::kBelow;
    rules[2].threshold = 30;
    rules[2].delayMs = 500;
    rules[3].id = "switch";
    rules[3].quantity = AlarmQuantity::kSignal;
    rules[3].signal = 16;
    rules[3].condition = AlarmCondition::kChanges;
    rules[3].delayMs = 100;
    return rules;
}

void Packet(Input& in, uint8_t (&packet)[kPacketSize]) {
    for (uint8_t& b : packet) b = in.Byte();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    AlarmEngine engine(Rules(), [](const AlarmEvent& e) { Check(e.durationNs >= 0); });
    LinkFiguresMeter meter;
    PacketHistory history;
    int64_t clockNs = 0;
    LinkCounters counters;
    AlarmWatch watch(
        history, [&] { return clockNs; }, [&] { return counters; });
    watch.SetRules(Rules());
    uint8_t packet[kPacketSize];
    int64_t engineNow = std::numeric_limits<int64_t>::min();
    while (!in.empty()) {
        switch (in.Byte() % 12) {
            case 0: {
                const int64_t from = in.Time(), since = in.Time(), now = in.Time(),
                              last = in.Time();
                const int64_t at = PlayedTo(from, since, in.Speed(), now, last);
                Check(at <= last || from >= last);
                Check(from >= last ? at == last : at >= from);
                break;
            }
            case 1: {
                const int64_t from = in.Time(), since = in.Time(), target = in.Time();
                const int64_t due = SteadyTimeAt(from, since, in.Speed(), target);
                Check(due >= since);
                break;
            }
            case 2: {
                const int64_t t = in.Time();
                engine.SourceOpened(t);
                engineNow = std::max(engineNow, t);
                break;
            }
            case 3: {
                Packet(in, packet);
                const int64_t t = in.Time();
                engine.OnPacket(packet, t);
                engineNow = std::max(engineNow, t);
                break;
            }
            case 4: {
                LinkFigures f;
                f.framesPerSecond = static_cast<double>(in.Byte());
                f.secondsSinceLastPacket = static_cast<double>(in.Time()) / 1e9;
                const int64_t t = in.Time();
                engine.OnClock(t, f);
                engineNow = std::max(engineNow, t);
                // After a look at `t`, nothing is due again before it.
                const int64_t next = engine.NextDeadline();
                Check(next == AlarmEngine::kNoDeadline || next >= engineNow ||
                      engineNow == std::numeric_limits<int64_t>::max());
                break;
            }
            case 5:
                engine.AcknowledgeAll(in.Time());
                break;
            case 6:
                engine.SourceClosed();
                break;
            case 7: {
                counters = {in.Counter(), in.Counter(), in.Counter(), in.Counter()};
                const int64_t t = in.Time();
                meter.Add(t, counters);
                const LinkFigures f = meter.Figures(in.Time(), in.Time());
                (void)f;
                meter.Resume(in.Time());
                (void)meter.RatePerSecond(&LinkCounters::rxOk, in.Time() & 0x7FFFFFFFFFFF);
                break;
            }
            case 8:
                Packet(in, packet);
                history.Push(packet, in.Time());
                break;
            case 9:
                clockNs = in.Time();
                watch.OnClock(clockNs);
                (void)watch.NextDeadline();
                break;
            case 10:
                clockNs = in.Time();
                if (in.Byte() & 1) {
                    watch.SourceOpened(clockNs);
                } else {
                    watch.Reset(in.Time(), clockNs);
                }
                break;
            case 11:
                history.Restart();
                for (int i = in.Byte() % 8; i > 0; --i) {
                    Packet(in, packet);
                    history.Push(packet, in.Time());
                }
                clockNs = in.Time();
                watch.Jumped(clockNs, (in.Byte() & 1) != 0);
                watch.TakePackets();
                break;
        }
    }
    return 0;
}
