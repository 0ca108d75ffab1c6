// The plot trigger's arithmetic: what counts as a crossing, where the event stands in the
// view, single against normal mode and re-arming; the rules' thresholds a plot draws; and the
// trigger kept with a plot's other choices, older texts still reading.
#include "ui/plot_trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarms/default_rules.h"
#include "ui/plot_choices.h"
#include "ui/plot_signals.h"
#include "ui/plot_thresholds.h"

namespace {

constexpr int64_t kS = 1'000'000'000;

TEST(PlotTrigger, CrossingsRiseAndFallThroughTheLevel) {
    struct Case {
        TriggerSource source;
        double previous, current;
        bool crosses;
    };
    const Case cases[] = {
        {TriggerSource::kRise, 9, 11, true},
        {TriggerSource::kRise, 9, 10, true},    // reaching the level from below is enough
        {TriggerSource::kRise, 10, 11, false},  // it was there already
        {TriggerSource::kRise, 10, 10, false},
        {TriggerSource::kRise, 11, 9, false},
        {TriggerSource::kRise, 11, 12, false},
        {TriggerSource::kFall, 11, 9, true},
        {TriggerSource::kFall, 11, 10, true},
        {TriggerSource::kFall, 10, 9, false},
        {TriggerSource::kFall, 9, 11, false},
        {TriggerSource::kAlarm, 9, 11, false},  // no level at all
        {TriggerSource::kOff, 9, 11, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriggerCrossing(c.source, 10, c.previous, c.current), c.crosses)
            << static_cast<int>(c.source) << " " << c.previous << " -> " << c.current;
    }
}

TEST(PlotTrigger, TheEventStandsAtThePreTriggerShareOfTheView) {
    struct Case {
        int percent;
        TimeRange range;
    };
    const int64_t event = 100 * kS;
    const Case cases[] = {
        {0, {100 * kS, 110 * kS}},  {20, {98 * kS, 108 * kS}}, {50, {95 * kS, 105 * kS}},
        {90, {91 * kS, 101 * kS}},  {95, {91 * kS, 101 * kS}},  // at most 90 % before
        {-5, {100 * kS, 110 * kS}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriggerRange(event, 10 * kS, c.percent), c.range) << c.percent;
    }
}

// A rising trigger at 10 over a ramp 0, 5, 10, 15, 20, ... one value a second.
struct Ramp {
    PlotTrigger trigger;
    int64_t timeNs = 0;
    double value = 0;
    // The next value; true when the trigger fired on it.
    bool Step(double to) {
        timeNs += kS;
        value = to;
        return trigger.OnValue(timeNs, to, 10 * kS);
    }
};

TEST(PlotTrigger, SingleModeHoldsTheFirstEventUntilRearmed) {
    Ramp ramp;
    ramp.trigger.Configure({TriggerSource::kRise, kPlotBattery, 10, TriggerMode::kSingle, 20});
    EXPECT_EQ(ramp.trigger.state(), PlotTrigger::State::kArmed);
    EXPECT_FALSE(ramp.Step(0));  // the first value has nothing before it
    EXPECT_FALSE(ramp.Step(5));
    EXPECT_TRUE(ramp.Step(10));  // at 2 s
    EXPECT_EQ(ramp.trigger.eventNs(), 3 * kS);
    EXPECT_EQ(ramp.trigger.state(), PlotTrigger::State::kCapturing);
    EXPECT_EQ(ramp.trigger.range(), (TimeRange{1 * kS, 11 * kS}));
    // The picture is whole once the clock reaches the view's end, not before.
    EXPECT_FALSE(ramp.trigger.OnClock(10 * kS));
    EXPECT_TRUE(ramp.trigger.OnClock(11 * kS));
    EXPECT_EQ(ramp.trigger.state(), PlotTrigger::State::kHeld);
    // Later crossings change nothing until Re-arm.
    EXPECT_FALSE(ramp.Step(0));
    EXPECT_FALSE(ramp.Step(20));
    EXPECT_EQ(ramp.trigger.eventNs(), 3 * kS);
    ramp.trigger.Rearm();
    EXPECT_EQ(ramp.trigger.state(), PlotTrigger::State::kArmed);
    EXPECT_FALSE(ramp.trigger.eventNs().has_value());
    // Re-armed above the level: it takes a new crossing, not the value before the re-arm.
    EXPECT_FALSE(ramp.Step(30));
    EXPECT_FALSE(ramp.Step(0));
    EXPECT_TRUE(ramp.Step(10));
}

TEST(PlotTrigger, NormalModeArmsAgainOnceThePictureIsWhole) {
    Ramp ramp;
    ramp.trigger.Configure({TriggerSource::kFall, kPlotBattery, 10, TriggerMode::kNormal, 50});
    ramp.Step(20);
    EXPECT_TRUE(ramp.Step(5));  // at 2 s
    // While the picture fills, further events do not count.
    EXPECT_FALSE(ramp.Step(20));
    EXPECT_FALSE(ramp.Step(0));
    EXPECT_TRUE(ramp.trigger.OnClock(7 * kS));
    EXPECT_EQ(ramp.trigger.state(), PlotTrigger::State::kArmed);
    EXPECT_EQ(ramp.trigger.eventNs(), 2 * kS);  // still shown until the next one
    ramp.Step(20);
    EXPECT_TRUE(ramp.Step(10));
    EXPECT_EQ(ramp.trigger.eventNs(), ramp.timeNs);
}

TEST(PlotTrigger, AnAlarmTriggerFiresOnAlarmsOnlyAndOffFiresNever) {
    PlotTrigger alarm;
    alarm.Configure({TriggerSource::kAlarm, 0, 0, TriggerMode::kSingle, 20});
    EXPECT_FALSE(alarm.OnValue(kS, 0, 10 * kS));
    EXPECT_FALSE(alarm.OnValue(2 * kS, 100, 10 * kS));
    EXPECT_TRUE(alarm.OnAlarm(3 * kS, 10 * kS));
    EXPECT_EQ(alarm.range(), (TimeRange{1 * kS, 11 * kS}));

    PlotTrigger off;
    off.Configure(TriggerChoice{});
    EXPECT_EQ(off.state(), PlotTrigger::State::kOff);
    EXPECT_FALSE(off.OnAlarm(kS, 10 * kS));
    off.Rearm();
    EXPECT_EQ(off.state(), PlotTrigger::State::kOff);
}

TEST(PlotThresholds, TheLevelRulesLieOnTheLanesOfTheirSignals) {
    std::vector<AlarmRule> rules = DefaultAlarmRules();
    AlarmRule off = rules[0];
    off.id = "switched-off";
    off.enabled = false;
    rules.push_back(off);
    AlarmRule analog;
    analog.id = "analog";
    analog.quantity = AlarmQuantity::kSignal;
    analog.signal = 33;
    analog.condition = AlarmCondition::kEqual;
    analog.threshold = 200;
    rules.push_back(analog);
    // battery-low, battery-critical and the lamp's level; not no-packet, damaged-frames (a
    // link figure) nor a rule switched off.
    const std::vector<PlotThreshold> expected = {
        {kPlotBattery, 11.0, AlarmSeverity::kWarning, "battery-low"},
        {kPlotBattery, 10.5, AlarmSeverity::kCritical, "battery-critical"},
        {4, 1, AlarmSeverity::kWarning, "low-battery-lamp"},
        {33, 200, AlarmSeverity::kWarning, "analog"},
    };
    EXPECT_EQ(PlotThresholds(rules), expected);
}

TEST(PlotChoices, TheTriggerIsKeptAndOlderTextsHaveNone) {
    PlotChoices choices;
    choices.signalIds = {kPlotBattery};
    choices.trigger = {TriggerSource::kFall, kPlotBattery, 10.5, TriggerMode::kNormal, 30};
    const std::string text = FormatPlotChoices(choices);
    EXPECT_EQ(text,
              "signals=45;window=60;layout=stacked;y=auto;lanes=;trigger=fall:45:10.5:normal:30");
    EXPECT_EQ(ParsePlotChoices(text), choices);

    struct Case {
        const char* text;
        TriggerChoice trigger;
    };
    const Case cases[] = {
        {"signals=45;window=60;layout=stacked;y=auto;lanes=", {}},  // before triggers
        {"signals=45;window=60", {}},
        {"signals=45;trigger=alarm:0:0:single:20",
         {TriggerSource::kAlarm, 0, 0, TriggerMode::kSingle, 20}},
        {"signals=45;trigger=rise:40:-3:single:0",
         {TriggerSource::kRise, 40, -3, TriggerMode::kSingle, 0}},
        // Anything that does not read whole is no trigger.
        {"signals=45;trigger=rise:40:12", {}},
        {"signals=45;trigger=sideways:40:12:single:20", {}},
        {"signals=45;trigger=rise:99:12:single:20", {}},
        {"signals=45;trigger=rise:40:12:single:95", {}},
        {"signals=45;trigger=rise:40:nan:single:20", {}},
        {"signals=45;trigger=off", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParsePlotChoices(c.text).trigger, c.trigger) << c.text;
        EXPECT_EQ(ParsePlotChoices(c.text).signalIds, std::vector<int>{kPlotBattery}) << c.text;
    }
}

}  // namespace
