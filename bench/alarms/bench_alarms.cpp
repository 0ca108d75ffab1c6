// What the alarm engine costs: 50 rules of every kind on the simulator's demo packets (the
// lamps, read-outs and battery move all the time, so the rules keep firing and clearing), one
// packet at the line rate's spacing per iteration; and a look at the clock with the same
// rules. Each run prints the time per packet and "core_ppm", the share of one core, in parts
// per million, that evaluating every packet at 73.8 packets a second takes (the budget is
// 0.1% of a core, 1000 ppm).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/default_rules.h"
#include "link/packet_map.h"
#include "tools/simulate_stream.h"

namespace {

constexpr double kLineRateHz = 19200.0 / 10.0 / (2 + kPacketSize);
constexpr int64_t kPacketSpacingNs = static_cast<int64_t>(1e9 / kLineRateHz);
constexpr int kPackets = 4096;

// The default rules and 45 more: a rule on every signal, of every condition in turn, with
// and without delays and hysteresis, plus rules on the link's figures.
std::vector<AlarmRule> FiftyRules() {
    std::vector<AlarmRule> rules = DefaultAlarmRules();
    const AlarmCondition conditions[] = {
        AlarmCondition::kBelow,    AlarmCondition::kAbove,   AlarmCondition::kEqual,
        AlarmCondition::kNotEqual, AlarmCondition::kTurnsOn, AlarmCondition::kTurnsOff,
        AlarmCondition::kChanges,
    };
    for (int n = 0; rules.size() < 47; ++n) {
        AlarmRule r;
        r.id = "signal-" + std::to_string(n);
        r.quantity = AlarmQuantity::kSignal;
        r.signal = n % kSignalCount;
        r.condition = conditions[n % 7];
        r.threshold = r.signal < kLedCount ? 1 : 100 + n;
        r.hysteresis = n % 2 ? 5 : 0;
        r.delayMs = n % 3 == 0 ? 200 : 0;
        rules.push_back(r);
    }
    for (AlarmQuantity q :
         {AlarmQuantity::kTeam, AlarmQuantity::kFramesPerSecond, AlarmQuantity::kGapsPerMinute}) {
        AlarmRule r;
        r.id = "more-" + std::to_string(rules.size());
        r.quantity = q;
        r.condition = q == AlarmQuantity::kTeam ? AlarmCondition::kChanges : AlarmCondition::kAbove;
        r.threshold = 5;
        rules.push_back(r);
    }
    return rules;
}

std::vector<DashPacket> DemoPackets() {
    FrameStream stream(StreamOptions{});
    std::vector<DashPacket> packets(kPackets);
    for (int i = 0; i < kPackets; ++i)
        stream.DemoPacket(static_cast<uint64_t>(i), packets[i].bytes);
    return packets;
}

int64_t ThreadCpuNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// core_ppm: the processor time of one packet, times 73.8 packets a second, in millionths.
void SetCounters(benchmark::State& state, int64_t cpuNs, int64_t events) {
    const double perPacketNs = double(cpuNs) / double(state.iterations());
    state.counters["ns_per_packet"] = perPacketNs;
    state.counters["core_ppm"] = perPacketNs * kLineRateHz / 1e3;
    state.counters["events"] = static_cast<double>(events);
    state.counters["rules"] = 50;
}

void BM_PacketWithFiftyRules(benchmark::State& state) {
    const std::vector<AlarmRule> rules = FiftyRules();
    const std::vector<DashPacket> packets = DemoPackets();
    int64_t events = 0;
    AlarmEngine engine(rules, [&](const AlarmEvent&) { ++events; });
    engine.SourceOpened(0);
    int64_t now = 0;
    std::size_t i = 0;
    const int64_t cpuStart = ThreadCpuNs();
    for (auto _ : state) {
        now += kPacketSpacingNs;
        engine.OnPacket(packets[i].bytes, now);
        if (++i == packets.size()) i = 0;
    }
    SetCounters(state, ThreadCpuNs() - cpuStart, events);
    benchmark::DoNotOptimize(engine.NextDeadline());
}
BENCHMARK(BM_PacketWithFiftyRules);

// The clock with the same rules, as a window would give it: a look at the figures a quarter
// second apart, and the next deadline asked each time.
void BM_ClockWithFiftyRules(benchmark::State& state) {
    const std::vector<AlarmRule> rules = FiftyRules();
    AlarmEngine engine(rules, {});
    engine.SourceOpened(0);
    LinkFigures figures{73.8, 0, 0, 0};
    int64_t now = 0;
    int64_t deadline = 0;
    for (auto _ : state) {
        now += AlarmEngine::kFiguresPeriodNs;
        figures.damagedPerMinute = static_cast<double>((now >> 28) % 16);
        engine.OnPacket(DashPacket{}.bytes, now - 1);  // keeps "no packet" quiet
        engine.OnClock(now, figures);
        deadline = engine.NextDeadline();
    }
    benchmark::DoNotOptimize(deadline);
    state.counters["rules"] = 50;
}
BENCHMARK(BM_ClockWithFiftyRules);

}  // namespace

BENCHMARK_MAIN();
