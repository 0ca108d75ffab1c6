// The alarm engine as a table: each condition on packets and on the clock, delays,
// hysteresis, edges exactly at a threshold, start-up before any packet, "no packet",
// acknowledge and firing again after a clear. Then the active set, the deadlines the engine
// asks for, and the link figures it is fed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "alarms/alarm_engine.h"
#include "alarms/default_rules.h"
#include "alarms/link_figures.h"
#include "link/dash_packet.h"
#include "link/packet_map.h"
#include "link/voltage_text.h"

namespace {

using Q = AlarmQuantity;
using C = AlarmCondition;

constexpr int64_t kMs = 1'000'000;

AlarmRule Rule(Q quantity, int signal, C condition, double threshold, double hysteresis = 0,
               int64_t delayMs = 0) {
    AlarmRule r;
    r.id.assign(1, 'r');  // (assigning a literal trips a false -Wrestrict in GCC 12)
    r.quantity = quantity;
    r.signal = signal;
    r.condition = condition;
    r.threshold = threshold;
    r.hysteresis = hysteresis;
    r.delayMs = delayMs;
    return r;
}

uint8_t RawForVolts(double volts) {
    for (int raw = 0; raw < 256; ++raw) {
        if (VoltageTenths(static_cast<uint8_t>(raw)) * 1.0 >= volts * 10 - 1e-6) return raw;
    }
    return 255;
}

// A packet whose value of the rule's quantity is `v`; everything else stays put.
void Set(uint8_t* p, const AlarmRule& r, double v) {
    const int n = static_cast<int>(v);
    switch (r.quantity) {
        case Q::kSignal:
            if (r.signal < kLedCount) {
                uint8_t& byte = p[kLedBytes[r.signal / 8]];
                byte = static_cast<uint8_t>(n != 0 ? byte | 1 << r.signal % 8
                                                   : byte & ~(1 << r.signal % 8));
            } else {
                p[kAnalogBytes[r.signal - kLedCount]] = static_cast<uint8_t>(n);
            }
            break;
        case Q::kBatteryVolts:
            p[kBattery] = RawForVolts(v);
            break;
        case Q::kTeam:
            p[kTeamHigh] = static_cast<uint8_t>(n >> 8 & 0x0F);
            p[kTeamLow] = static_cast<uint8_t>(n & 0xFF);
            break;
        case Q::kChannel:
            p[kChannel] = static_cast<uint8_t>(n);
            break;
        default:
            break;
    }
}

AlarmRule LowBatteryLampRule() {
    for (const AlarmRule& rule : DefaultAlarmRules()) {
        if (rule.id == "low-battery-lamp") return rule;
    }
    return {};
}

LinkFigures Figures(const AlarmRule& r, double v) {
    LinkFigures f;
    f.framesPerSecond = 73.8;
    if (r.quantity == Q::kFramesPerSecond) f.framesPerSecond = v;
    if (r.quantity == Q::kDamagedPerMinute) f.damagedPerMinute = v;
    if (r.quantity == Q::kGapsPerMinute) f.gapsPerMinute = v;
    if (r.quantity == Q::kSecondsSincePacket) f.secondsSinceLastPacket = v;
    return f;
}

// "F200:10.9" fired at 200 ms with 10.9; "C500:11.2/300" cleared at 500 ms with 11.2
// after 300 ms.
std::string EventText(const AlarmEvent& e) {
    const bool fired = e.kind == AlarmEvent::Kind::kFired;
    std::string text(1, fired ? 'F' : 'C');
    text += std::to_string(e.timeNs / kMs);
    text += ':';
    text += FormatAlarmValue(*e.rule, e.value);
    if (!fired) text += '/' + std::to_string(e.durationNs / kMs);
    return text;
}

struct Step {
    char what;  // 'p' packet with the value, 'c' clock with it, 'a' acknowledge, 'o' open
    int64_t ms;
    double value;
};

struct Case {
    const char* what;
    AlarmRule rule;
    std::vector<Step> steps;
    const char* events;
};

std::string Events(const Case& c) {
    std::string events;
    AlarmEngine engine({c.rule}, [&](const AlarmEvent& e) {
        if (!events.empty()) events += ' ';
        events += EventText(e);
    });
    uint8_t packet[kPacketSize] = {};
    packet[kBattery] = RawForVolts(12.0);
    for (const Step& s : c.steps) {
        const int64_t t = s.ms * kMs;
        switch (s.what) {
            case 'p':
                Set(packet, c.rule, s.value);
                engine.OnPacket(packet, t);
                break;
            case 'c':
                engine.OnClock(t, Figures(c.rule, s.value));
                break;
            case 'a':
                engine.Acknowledge(0, t);
                break;
            case 'o':
                engine.SourceOpened(t);
                break;
        }
    }
    return events;
}

TEST(AlarmEngine, EachConditionFiresAndClearsWhereItShould) {
    AlarmRule disabled = Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0);
    disabled.enabled = false;
    const Case cases[] = {
        {"below with hysteresis: not at the threshold, clears only at its far edge",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0.2),
         {{'p', 0, 12.0},
          {'p', 100, 11.0},
          {'p', 200, 10.9},
          {'p', 300, 11.0},
          {'p', 400, 11.1},
          {'p', 500, 11.2},
          {'p', 600, 10.9}},
         "F200:10.9 C500:11.2/300 F600:10.9"},
        {"below without hysteresis clears as soon as it is not below",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 10.5),
         {{'p', 0, 10.4}, {'p', 100, 10.5}},
         "F0:10.4 C100:10.5/100"},
        {"above on a read-out, hysteresis 10",
         Rule(Q::kSignal, 32, C::kAbove, 100, 10),
         {{'p', 0, 100}, {'p', 100, 101}, {'p', 200, 91}, {'p', 300, 90}},
         "F100:101 C300:90/200"},
        {"equal on the team number",
         Rule(Q::kTeam, 0, C::kEqual, 1234),
         {{'p', 0, 1233}, {'p', 100, 1234}, {'p', 200, 1234}, {'p', 300, 1235}},
         "F100:1234 C300:1235/200"},
        {"not equal on the channel",
         Rule(Q::kChannel, 0, C::kNotEqual, 7),
         {{'p', 0, 7}, {'p', 100, 8}, {'p', 200, 9}, {'p', 300, 7}},
         "F100:8 C300:7/200"},
        {"equal on volts compares the read-out's one decimal",
         Rule(Q::kBatteryVolts, 0, C::kEqual, 12.14),
         {{'p', 0, 12.0}, {'p', 100, 12.1}, {'p', 200, 12.2}},
         "F100:12.1 C200:12.2/100"},
        {"turns on: a lamp lit at the first packet did not turn on",
         Rule(Q::kSignal, 4, C::kTurnsOn, 0),
         {{'p', 0, 1}, {'p', 100, 0}, {'p', 200, 1}, {'p', 300, 1}, {'p', 400, 0}},
         "F200:1 C400:0/200"},
        {"turns off",
         Rule(Q::kSignal, 0, C::kTurnsOff, 0),
         {{'p', 0, 0}, {'p', 100, 1}, {'p', 200, 0}, {'p', 300, 1}},
         "F200:0 C300:1/100"},
        {"changes is momentary: only acknowledge clears it, then it fires again",
         Rule(Q::kTeam, 0, C::kChanges, 0),
         {{'p', 0, 1234},
          {'p', 100, 1234},
          {'p', 200, 1235},
          {'p', 300, 1236},
          {'a', 400, 0},
          {'p', 500, 1236},
          {'p', 600, 1237}},
         "F200:1235 C400:1236/200 F600:1237"},
        {"changes with a delay: a value that does not hold is no change",
         Rule(Q::kSignal, 33, C::kChanges, 0, 0, 300),
         {{'p', 0, 5}, {'p', 100, 6}, {'p', 200, 5}, {'p', 300, 7}, {'p', 500, 8}, {'c', 800, 0}},
         "F800:8"},
        {"a delay: the condition must hold throughout; the clock fires it when it runs out",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0, 500),
         {{'p', 0, 10.9},
          {'p', 200, 11.5},
          {'p', 300, 10.9},
          {'p', 700, 10.8},
          {'c', 799, 0},
          {'c', 800, 0}},
         "F800:10.8"},
        {"a delay that ran out before the next packet fired when it ran out",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0, 500),
         {{'p', 0, 10.9}, {'p', 900, 11.5}},
         "F500:10.9 C900:11.5/400"},
        {"a delay exactly held at a packet",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0, 500),
         {{'p', 0, 10.9}, {'p', 500, 10.9}},
         "F500:10.9"},
        {"no packet counts from the opening, clears with the next packet, and fires again",
         Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2),
         {{'o', 0, 0},
          {'c', 1999, 0},
          {'c', 2000, 0},
          {'c', 2500, 0},
          {'p', 3000, 0},
          {'p', 4999, 0},
          {'c', 7100, 0}},
         "F2000:2.000 C3000:3.000/1000 F6999:2.000"},
        {"no packet: a packet exactly at the timeout came N s after the last",
         Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2),
         {{'p', 0, 0}, {'p', 1999, 0}, {'p', 3999, 0}},
         "F3999:2.000 C3999:2.000/0"},
        {"no packet with a delay adds the delay",
         Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2, 0, 500),
         {{'o', 0, 0}, {'c', 2400, 0}, {'c', 2600, 0}},
         "F2500:2.500"},
        {"no packet does not count before the source opened or a packet came",
         Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2),
         {{'c', 5000, 0}, {'c', 10000, 0}},
         ""},
        {"start-up: rules on packet values wait for the first packet",
         Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0),
         {{'o', 0, 0}, {'c', 5000, 0}, {'c', 10000, 0}},
         ""},
        {"a rule on the link's figures, on the clock, with a delay",
         Rule(Q::kDamagedPerMinute, 0, C::kAbove, 10, 2, 1000),
         {{'c', 0, 11},
          {'c', 500, 12},
          {'c', 999, 11},
          {'c', 1000, 11},
          {'c', 2000, 9},
          {'c', 2500, 8}},
         "F1000:11 C2500:8/1500"},
        {"frames per second below, not at the threshold; not known is no value",
         Rule(Q::kFramesPerSecond, 0, C::kBelow, 50),
         {{'c', 0, NAN}, {'c', 100, 50}, {'c', 250, 49.9}, {'c', 400, NAN}, {'c', 500, 73.8}},
         "F250:49.9 C500:73.8/250"},
        {"a disabled rule does nothing", disabled, {{'p', 0, 10.0}, {'c', 1000, 0}}, ""},
        {"the default rule on the Low Battery lamp: a lamp that flickers raises nothing, one "
         "lit for a second does",
         LowBatteryLampRule(),
         {{'p', 0, 1},
          {'p', 100, 0},
          {'p', 200, 1},
          {'p', 900, 0},
          {'p', 1000, 1},
          {'p', 1500, 1},
          {'p', 2100, 1},
          {'p', 2500, 0}},
         "F2000:1 C2500:0/500"},
    };
    for (const Case& c : cases) EXPECT_EQ(Events(c), c.events) << c.what;
}

TEST(AlarmEngine, KeepsTheActiveAlarmsNewestFirstAndTheirAcknowledgement) {
    AlarmRule low = Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0);
    low.id = "low";
    AlarmRule lamp = Rule(Q::kSignal, 4, C::kEqual, 1);
    lamp.id = "lamp";
    lamp.severity = AlarmSeverity::kCritical;
    std::vector<AlarmEvent> events;
    AlarmEngine engine({low, lamp}, [&](const AlarmEvent& e) { events.push_back(e); });
    EXPECT_EQ(engine.FindRule("lamp"), 1);
    EXPECT_EQ(engine.FindRule("none"), -1);

    uint8_t p[kPacketSize] = {};
    p[kBattery] = RawForVolts(10.8);
    engine.OnPacket(p, 1 * kMs);
    p[kStatusBits] = 0x10;  // LED 4
    engine.OnPacket(p, 2 * kMs);
    ASSERT_EQ(engine.active().size(), 2u);
    EXPECT_EQ(engine.active()[0].ruleIndex, 1);
    EXPECT_EQ(engine.active()[1].ruleIndex, 0);
    EXPECT_EQ(engine.active()[0].sinceNs, 2 * kMs);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].severity, AlarmSeverity::kCritical);
    EXPECT_EQ(events[1].rule->id, "lamp");

    // Acknowledging keeps a level alarm active until its value clears it.
    EXPECT_TRUE(engine.Acknowledge(0, 3 * kMs));
    EXPECT_FALSE(engine.Acknowledge(0, 3 * kMs));
    EXPECT_TRUE(engine.active()[1].acknowledged);
    EXPECT_FALSE(engine.active()[0].acknowledged);
    EXPECT_EQ(engine.AcknowledgeAll(4 * kMs), 1);
    EXPECT_EQ(engine.active().size(), 2u);
    EXPECT_EQ(events.size(), 2u);

    p[kBattery] = RawForVolts(12.0);
    engine.OnPacket(p, 5 * kMs);
    ASSERT_EQ(engine.active().size(), 1u);
    EXPECT_EQ(engine.active()[0].ruleIndex, 1);
    EXPECT_FALSE(engine.IsActive(0));
    EXPECT_FALSE(engine.Acknowledge(0, 6 * kMs));
    // Fired again after the clear, it needs acknowledging again.
    p[kBattery] = RawForVolts(10.8);
    engine.OnPacket(p, 7 * kMs);
    EXPECT_EQ(engine.active()[0].ruleIndex, 0);
    EXPECT_FALSE(engine.active()[0].acknowledged);
}

// A recording whose times lie at the end of the range: the deadlines after them stay at the
// end of the range instead of wrapping into the past, where a caller would look at once and
// for ever.
TEST(AlarmEngine, DeadlinesAfterTheLastTimesOfTheRangeDoNotWrap) {
    const int64_t last = std::numeric_limits<int64_t>::max();
    const AlarmRule delayed = Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0, 700);
    const AlarmRule quiet = Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2);
    const AlarmRule figures = Rule(Q::kFramesPerSecond, 0, C::kBelow, 10);
    const int64_t times[] = {last, last - 1, last - 1'000'000'000};
    for (int64_t t : times) {
        SCOPED_TRACE(t);
        AlarmEngine engine({delayed, quiet, figures}, {});
        engine.SourceOpened(t);
        EXPECT_GE(engine.NextDeadline(), t);
        uint8_t p[kPacketSize] = {};
        p[kBattery] = RawForVolts(10.0);
        engine.OnPacket(p, t);
        EXPECT_GE(engine.NextDeadline(), t);
        engine.OnClock(t, LinkFigures{73.8, 0, 0, 0});
        EXPECT_GE(engine.NextDeadline(), t);
    }
}

TEST(AlarmEngine, NamesTheNextDeadlineSoACallerCanSleepUntilThen) {
    const AlarmRule delayed = Rule(Q::kBatteryVolts, 0, C::kBelow, 11.0, 0, 700);
    const AlarmRule quiet = Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2);
    const AlarmRule figures = Rule(Q::kFramesPerSecond, 0, C::kBelow, 10);

    AlarmEngine none({}, {});
    EXPECT_EQ(none.NextDeadline(), AlarmEngine::kNoDeadline);

    AlarmEngine engine({delayed, quiet}, {});
    EXPECT_EQ(engine.NextDeadline(), AlarmEngine::kNoDeadline);  // nothing opened yet
    engine.SourceOpened(1000 * kMs);
    EXPECT_EQ(engine.NextDeadline(), 3000 * kMs);
    uint8_t p[kPacketSize] = {};
    p[kBattery] = RawForVolts(10.0);
    engine.OnPacket(p, 1500 * kMs);
    EXPECT_EQ(engine.NextDeadline(), 2200 * kMs);  // the delay runs out before the timeout
    engine.OnClock(2200 * kMs, LinkFigures{});
    EXPECT_TRUE(engine.IsActive(0));
    EXPECT_EQ(engine.NextDeadline(), 3500 * kMs);
    engine.OnClock(3500 * kMs, LinkFigures{});
    EXPECT_TRUE(engine.IsActive(1));
    EXPECT_EQ(engine.NextDeadline(), AlarmEngine::kNoDeadline);  // both fired; none waits
    engine.SourceClosed();
    p[kBattery] = RawForVolts(12.0);
    engine.OnPacket(p, 4000 * kMs);  // a packet reopens the count
    EXPECT_EQ(engine.NextDeadline(), 6000 * kMs);
    engine.SourceClosed();
    EXPECT_EQ(engine.NextDeadline(), AlarmEngine::kNoDeadline);

    // Rules on the link's figures want the clock a few times a second, and every deadline
    // lies after the clock that was just given.
    AlarmEngine looks({figures, quiet}, {});
    looks.SourceOpened(0);
    EXPECT_EQ(looks.NextDeadline(), 0);
    for (int64_t now = 0; now < 3 * 1000 * kMs;) {
        looks.OnClock(now, LinkFigures{73.8, 0, 0, 0});
        const int64_t next = looks.NextDeadline();
        ASSERT_GT(next, now);
        EXPECT_LE(next, now + AlarmEngine::kFiguresPeriodNs);
        now = next;
    }
    EXPECT_EQ(looks.NextTimerDeadline(), AlarmEngine::kNoDeadline);  // no packet has fired
}

TEST(AlarmEngine, FiguresAtRestWantNoLookUntilTheLinkReceivesSomething) {
    const AlarmRule damaged = Rule(Q::kDamagedPerMinute, 0, C::kAbove, 10);
    const AlarmRule slow = Rule(Q::kFramesPerSecond, 0, C::kBelow, 10, 0, 500);
    const AlarmRule silent = Rule(Q::kSecondsSincePacket, 0, C::kAbove, 5);
    struct RestCase {
        const char* name;
        std::vector<AlarmRule> rules;
        LinkFigures figures;
        bool atRest;
    } cases[] = {
        {"every rate at zero", {damaged}, {0, 0, 0, 30}, true},
        {"frames still coming", {damaged}, {73.8, 0, 0, 0}, false},
        {"damage within the minute", {damaged}, {0, 3, 0, 30}, false},
        {"gaps within the minute", {damaged}, {0, 0, 1, 30}, false},
        {"too soon to know the rate", {damaged}, {NAN, 0, 0, 0}, false},
        // The seconds since the last packet grow by themselves.
        {"a rule on the silence", {damaged, silent}, {0, 0, 0, 30}, false},
        // A rule waiting out its delay is due at its end.
        {"a delay running", {slow}, {0, 0, 0, 30}, false},
    };
    for (const RestCase& c : cases) {
        AlarmEngine engine(c.rules, {});
        engine.SourceOpened(0);
        engine.OnClock(1000 * kMs, c.figures);
        EXPECT_EQ(engine.FiguresAtRest(), c.atRest) << c.name;
        if (!c.atRest) continue;
        EXPECT_EQ(engine.NextDeadline(), AlarmEngine::kNoDeadline) << c.name;
        // Something received: the looks resume at once.
        engine.LinkReceived();
        EXPECT_LE(engine.NextDeadline(), 1000 * kMs + AlarmEngine::kFiguresPeriodNs) << c.name;
        engine.OnClock(1100 * kMs, c.figures);
        uint8_t p[kPacketSize] = {};
        engine.OnPacket(p, 1200 * kMs);
        EXPECT_FALSE(engine.FiguresAtRest()) << c.name;
    }
}

TEST(AlarmEngine, ATimeOlderThanOneSeenCountsAsThatOne) {
    std::vector<int64_t> times;
    AlarmEngine engine({Rule(Q::kSecondsSincePacket, 0, C::kNoPacket, 2)},
                       [&](const AlarmEvent& e) { times.push_back(e.timeNs); });
    uint8_t p[kPacketSize] = {};
    engine.OnPacket(p, 10'000 * kMs);
    engine.OnClock(5'000 * kMs, LinkFigures{});  // a clock set back
    EXPECT_TRUE(times.empty());
    engine.OnClock(12'000 * kMs, LinkFigures{});
    EXPECT_EQ(times, std::vector<int64_t>{12'000 * kMs});
}

TEST(LinkFiguresMeter, RatesOverTheirSpansAndAFreshStartAfterAReset) {
    constexpr int64_t kS = 1000 * kMs;
    LinkFiguresMeter meter;
    EXPECT_TRUE(std::isnan(meter.Figures(0, 0).framesPerSecond));
    meter.Add(0, LinkCounters{});
    meter.Add(900 * kMs, LinkCounters{66, 0, 0, 0});
    EXPECT_TRUE(std::isnan(meter.Figures(900 * kMs, 900 * kMs).framesPerSecond));  // too soon
    // 70 s sampled every 25 ms (as a reader's reads come): 74 frames a second, a CRC error
    // every 2 s, a sequence gap every 10 s, one runt at 3 s.
    for (int64_t t = 0; t <= 70 * kS; t += 25 * kMs) {
        LinkCounters c;
        c.rxOk = static_cast<int32_t>(74 * t / kS);
        c.badCk = static_cast<int32_t>(t / (2 * kS));
        c.wrongSeq = static_cast<int32_t>(t / (10 * kS));
        c.runt = t >= 3 * kS ? 1 : 0;
        meter.Add(t, c);
    }
    LinkFigures f = meter.Figures(70 * kS + 500 * kMs, 70 * kS);
    EXPECT_NEAR(f.framesPerSecond, 74, 0.5);
    EXPECT_NEAR(f.damagedPerMinute, 30 + 6, 1);  // the last minute's only
    EXPECT_NEAR(f.gapsPerMinute, 6, 1);
    EXPECT_DOUBLE_EQ(f.secondsSinceLastPacket, 0.5);

    // A silence: the rate falls to nothing within 5 s, damage ages out within a minute.
    LinkCounters last{74 * 70, 35, 1, 7};
    meter.Add(76 * kS, last);
    EXPECT_EQ(meter.Figures(76 * kS, 70 * kS).framesPerSecond, 0);
    meter.Add(131 * kS, last);
    EXPECT_EQ(meter.Figures(131 * kS, 70 * kS).damagedPerMinute, 0);
    EXPECT_DOUBLE_EQ(meter.Figures(131 * kS, 70 * kS).secondsSinceLastPacket, 61);

    // Figures at rest leave the meter unsampled for minutes; a burst of damage after it counts
    // whole once the meter resumes from where it stood.
    LinkFiguresMeter rested = meter;
    rested.Resume(400 * kS);
    rested.Add(400 * kS, LinkCounters{74 * 70, 35 + 20, 1, 7});
    EXPECT_EQ(rested.Figures(400 * kS, 70 * kS).damagedPerMinute, 20);
    EXPECT_EQ(rested.Figures(400 * kS, 70 * kS).framesPerSecond, 0);

    meter.Add(132 * kS, LinkCounters{});  // counters reset
    meter.Add(133 * kS, LinkCounters{74, 2, 0, 1});
    f = meter.Figures(133 * kS, 133 * kS);
    EXPECT_NEAR(f.framesPerSecond, 74, 0.01);
    EXPECT_EQ(f.damagedPerMinute, 3);
    EXPECT_EQ(f.gapsPerMinute, 1);
}

}  // namespace
