// Alarms without a window: the default rules on the simulator's battery sag, on dropped
// frames and on a stream that stops for a while; and orvane-tool alarms on captures written
// here, against the same monitor run in-process, with its exit status and usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/alarm_monitor.h"
#include "alarms/default_rules.h"
#include "link/dash_link.h"
#include "link/voltage_text.h"
#include "platform/capture_file.h"
#include "tests/tools/tool_run.h"
#include "tools/simulate_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kReadNs = 25 * kMs;  // one read per pass of the reader
// 2023-11-14T22:13:20Z.
constexpr int64_t kStartNs = 1700000000'000000000;

struct Read {
    int64_t timeNs;
    Bytes bytes;
};

// `seconds` of the simulator's stream at the line rate, as a reader would have read it:
// every frame in the read that follows its last byte. While `silence` lasts the operator
// interface sends nothing, and then goes on where it stopped.
struct Silence {
    double from = 0, to = 0;  // seconds
};
std::vector<Read> Reads(const StreamOptions& options, double seconds, Silence silence = {}) {
    FrameStream stream(options);
    std::vector<Read> reads;
    uint64_t slot = 0;  // the line's frame times, sent or not
    for (int64_t t = kReadNs; t <= static_cast<int64_t>(seconds * 1e9); t += kReadNs) {
        Bytes bytes;
        for (; static_cast<double>(slot + 1) / options.frameRate * 1e9 <= double(t); ++slot) {
            const double at = static_cast<double>(slot + 1) / options.frameRate;
            if (at <= silence.from || at >= silence.to) stream.Next(bytes);
        }
        if (!bytes.empty()) reads.push_back({kStartNs + t, bytes});
    }
    return reads;
}

std::string WriteCapture(const std::string& name, const std::vector<Read>& reads) {
    const std::string path = TempPath(name);
    CaptureWriter writer;
    int error = 0;
    EXPECT_TRUE(writer.Open(path, error)) << error;
    for (const Read& r : reads) {
        writer.Write(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), r.timeNs);
    }
    EXPECT_TRUE(writer.Close(error)) << error;
    return path;
}

std::string Utc(int64_t ns) {
    const time_t t = static_cast<time_t>(ns / 1'000'000'000);
    struct tm utc;
    char date[32];
    ::gmtime_r(&t, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s.%09lldZ", date,
                  static_cast<long long>(ns % 1'000'000'000));
    return text;
}

std::string Seconds(int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(ns / 1'000'000'000),
                  static_cast<long long>(ns % 1'000'000'000));
    return text;
}

// "fired 12.025000000 battery-low 10.9": what each event says, times from the opening.
struct Monitored {
    std::vector<std::string> events;
    std::vector<AlarmEvent> raw;  // their rules are gone with the monitor: see ids
    std::vector<std::string> ids;
};
Monitored Monitor(const std::vector<AlarmRule>& rules, const std::vector<Read>& reads) {
    Monitored out;
    int64_t start = reads.empty() ? 0 : reads.front().timeNs;
    AlarmMonitor monitor(rules, [&](const AlarmEvent& e) {
        out.raw.push_back(e);
        out.ids.push_back(e.rule->id);
        out.events.push_back(
            std::string(e.kind == AlarmEvent::Kind::kFired ? "fired " : "cleared ") +
            Seconds(e.timeNs - start) + " " + e.rule->id + " " +
            FormatAlarmValue(*e.rule, e.value));
    });
    for (const Read& r : reads) {
        monitor.Feed(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), r.timeNs);
    }
    return out;
}

// The same from the tool's JSON lines.
std::vector<std::string> FromJson(const std::string& out) {
    static const std::regex line(
        R"re(\{"event":"(fired|cleared)","time":([0-9.]+),"utc":"[^"]+","rule":"([^"]+)",)re"
        R"re("name":"[^"]*","value":([-0-9.]+),"severity":"(warning|critical)".*\})re");
    std::vector<std::string> events;
    for (const std::string& l : Lines(out)) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) {
            ADD_FAILURE() << "not an event line: " << l;
            continue;
        }
        events.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str());
    }
    return events;
}

// The time of the read holding the first packet whose read-out is below `volts`.
int64_t FirstReadBelow(const std::vector<Read>& reads, double volts) {
    for (const Read& r : reads) {
        for (std::size_t i = 0; i + 2 + kPacketSize <= r.bytes.size(); ++i) {
            if (r.bytes[i] != 0xFF || r.bytes[i + 1] != 0xFF) continue;
            if (VoltageTenths(r.bytes[i + 2 + kBattery]) < volts * 10 - 1e-6) return r.timeNs;
        }
    }
    return -1;
}

std::string RulesFile(const std::string& name, const std::vector<AlarmRule>& rules) {
    const std::string path = TempPath(name);
    std::string reason;
    EXPECT_EQ(SaveAlarmRules(path, rules, reason), 0) << reason;
    return path;
}

TEST(AlarmsOnTheStream, TheDefaultBatteryRulesFollowASag) {
    StreamOptions options;
    options.batterySag = true;  // 12.4 V to 10.2 V over 60 s
    const std::vector<Read> reads = Reads(options, 75);
    const Monitored m = Monitor(DefaultAlarmRules(), reads);
    const int64_t low = FirstReadBelow(reads, 11.0);
    const int64_t critical = FirstReadBelow(reads, 10.5);
    ASSERT_GT(low, 0);
    ASSERT_GT(critical, low);
    // Each fires when its second of delay runs out, and nothing else fires.
    ASSERT_EQ(m.raw.size(), 2u) << testing::PrintToString(m.events);
    EXPECT_EQ(m.ids[0], "battery-low");
    EXPECT_EQ(m.raw[0].timeNs, low + 1000 * kMs);
    EXPECT_EQ(m.ids[1], "battery-critical");
    EXPECT_EQ(m.raw[1].timeNs, critical + 1000 * kMs);
    EXPECT_EQ(m.raw[1].severity, AlarmSeverity::kCritical);
    EXPECT_LT(m.raw[1].value, 10.5);
}

TEST(AlarmsOnTheStream, DroppedFramesRaiseTheDamagedFramesRule) {
    StreamOptions options;
    options.drop = 0.05;
    const std::vector<Read> reads = Reads(options, 20);
    const Monitored m = Monitor(DefaultAlarmRules(), reads);
    // Each dropped frame breaks the sequence once; the rule fires at the read that brings
    // the minute's count above 10.
    int64_t eleventh = -1;
    {
        NullSink sink;
        DashLink link(sink);
        for (const Read& r : reads) {
            link.RxProcessBytes(static_cast<int>(r.bytes.size()), r.bytes.data());
            if (link.Stat(kStatWrongPkt) + link.Stat(kStatBadCk) + link.Stat(kStatRunt) > 10) {
                eleventh = r.timeNs;
                break;
            }
        }
    }
    ASSERT_GT(eleventh, 0);
    ASSERT_EQ(m.raw.size(), 1u) << testing::PrintToString(m.events);
    EXPECT_EQ(m.ids[0], "damaged-frames");
    EXPECT_EQ(m.raw[0].timeNs, eleventh);
    EXPECT_EQ(m.raw[0].value, 11);
}

TEST(AlarmsOnTheStream, AStoppedStreamRaisesNoPacketTwoSecondsIn) {
    // The stream stops at 10 s and resumes at 13 s.
    const std::vector<Read> reads = Reads(StreamOptions{}, 18, {10, 13});
    int64_t last = 0, resumed = 0;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        if (reads[i].timeNs - reads[i - 1].timeNs > 2000 * kMs) {
            last = reads[i - 1].timeNs;
            resumed = reads[i].timeNs;
        }
    }
    ASSERT_GT(last, 0);
    const Monitored m = Monitor(DefaultAlarmRules(), reads);
    ASSERT_EQ(m.raw.size(), 2u) << testing::PrintToString(m.events);
    EXPECT_EQ(m.ids[0], "no-packet");
    EXPECT_EQ(m.raw[0].kind, AlarmEvent::Kind::kFired);
    EXPECT_EQ(m.raw[0].timeNs, last + 2000 * kMs);
    EXPECT_EQ(m.raw[1].kind, AlarmEvent::Kind::kCleared);
    EXPECT_EQ(m.raw[1].timeNs, resumed);
    EXPECT_EQ(m.raw[1].durationNs, resumed - last - 2000 * kMs);
    EXPECT_DOUBLE_EQ(m.raw[1].value, double(resumed - last) / 1e9);
}

TEST(AlarmsOnTheStream, ALongSilenceTakesFewLooksAtTheFigures) {
    // A recording with a day's gap: the figures are looked at while they change, then the
    // clock goes straight to the end of the silence.
    std::vector<Read> reads = Reads(StreamOptions{}, 2);
    const std::vector<Read> later = Reads(StreamOptions{}, 2);
    for (Read r : later) {
        r.timeNs += 86400LL * 1000 * kMs;
        reads.push_back(r);
    }
    AlarmRule slow;
    slow.id = "slow";
    slow.quantity = AlarmQuantity::kFramesPerSecond;
    slow.condition = AlarmCondition::kBelow;
    slow.threshold = 10;
    std::vector<AlarmRule> rules = DefaultAlarmRules();
    rules.push_back(slow);
    const Monitored m = Monitor(rules, reads);
    const std::vector<std::string>& ids = m.ids;
    // no-packet fires; the rate falls below 10 within 5 s; the new stream clears no-packet
    // (its first packet breaks the sequence: one damaged frame, not eleven), and its rate,
    // known after a second, clears slow.
    EXPECT_EQ(ids, (std::vector<std::string>{"no-packet", "slow", "no-packet", "slow"}))
        << testing::PrintToString(m.events);
}

class AlarmsTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tool's default rules come from here, never from the user's own folder.
        m_config = TempPath("config");
        ::mkdir(m_config.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    std::string m_config;
};

TEST_F(AlarmsTool, PrintsWhatTheEngineSaysAndExitsOneOnACriticalAlarm) {
    StreamOptions options;
    options.batterySag = true;
    options.batteryOverSeconds = 20;
    const std::vector<Read> reads = Reads(options, 30, {5, 8.5});
    const std::string capture = WriteCapture("sag.pcap", reads);
    const Monitored m = Monitor(DefaultAlarmRules(), reads);
    ASSERT_GE(m.events.size(), 4u);  // no-packet fired and cleared, both battery rules

    // The default rules, as the config folder has none.
    const ToolRun json = RunTool("alarms --json '" + capture + "'");
    EXPECT_EQ(json.status, 1) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(FromJson(json.out), m.events);

    const ToolRun text = RunTool("alarms '" + capture + "'");
    EXPECT_EQ(text.status, 1);
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), m.events.size());
    const AlarmEvent& first = m.raw[0];
    EXPECT_EQ(lines[0], Seconds(first.timeNs - reads[0].timeNs) + " " + Utc(first.timeNs) +
                            " fired no-packet 2.000 critical No packet for 2 s");
    EXPECT_NE(lines[1].find(" cleared no-packet 3."), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" critical after 1."), std::string::npos) << lines[1];

    // The rules file's own texts, any of them, come out whole.
    std::vector<AlarmRule> rules = DefaultAlarmRules();
    rules[0].message = "Battery \"low\"\nCheck \xc3\xa9";
    rules.erase(rules.begin() + 1, rules.begin() + 3);  // warnings only
    const std::string file = RulesFile("warnings.ini", rules);
    const ToolRun warnings = RunTool("alarms --json --rules '" + file + "' '" + capture + "'");
    EXPECT_EQ(warnings.status, 0) << warnings.err;
    EXPECT_EQ(FromJson(warnings.out), Monitor(rules, reads).events);
    EXPECT_NE(warnings.out.find(R"re("message":"Battery \"low\"\u000aCheck )re"
                                "\xc3\xa9\"}"),
              std::string::npos)
        << warnings.out;
    const ToolRun plain = RunTool("alarms --rules '" + file + "' '" + capture + "'");
    EXPECT_NE(plain.out.find(" warning Battery \"low\" Check \xc3\xa9\n"), std::string::npos)
        << plain.out;
}

TEST_F(AlarmsTool, ExitsZeroWhenNoCriticalAlarmFiredAndTwoOnBadInput) {
    const std::string clean = WriteCapture("clean.pcap", Reads(StreamOptions{}, 5));
    const std::string junk = TempPath("junk.bin");
    std::ofstream(junk, std::ios::binary) << "not a capture at all";
    const std::string badRules = TempPath("bad.ini");
    std::ofstream(badRules, std::ios::binary) << "[battery]\nvalue = battery\ncondition = "
                                                 "below\nthreshold = 20\nseverity = fatal\n";
    struct Case {
        std::string args;
        int status;
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {"alarms '" + clean + "'", 0, ""},
        {"alarms --rules '" + badRules + "' '" + clean + "'", 0,
         "orvane-tool alarms: warning: " + badRules + ":5: 'fatal' is no severity"},
        {"alarms", 2, "orvane-tool alarms: no capture given (see 'orvane-tool alarms --help')"},
        {"alarms '" + clean + "' '" + clean + "'", 2, "orvane-tool alarms: unexpected argument"},
        {"alarms --rules", 2, "orvane-tool alarms: --rules wants a value"},
        {"alarms /nonexistent/x.pcap", 2, "orvane-tool alarms: cannot read /nonexistent/x.pcap"},
        {"alarms '" + junk + "'", 2, "orvane-tool alarms: cannot read " + junk},
        {"alarms --rules /nonexistent/a.ini '" + clean + "'", 2,
         "orvane-tool alarms: cannot read the rules /nonexistent/a.ini: No such file"},
        {"alarms - < '" + clean + "'", 0, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << "\n" << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.args;
        }
    }
    // A rule that reads fires even when another in its file does not: battery below 20 V.
    const ToolRun run = RunTool("alarms --rules '" + badRules + "' '" + clean + "'");
    EXPECT_NE(run.out.find(" fired battery 11.7 warning\n"), std::string::npos) << run.out;
}

}  // namespace
