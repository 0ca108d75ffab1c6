// The rules file: whatever the writer writes reads back exactly, whatever the texts hold; a
// bad line is named by its number and the rest loads; a missing file gives the defaults; a
// write replaces the file whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "link/packet_map.h"

namespace {

using Q = AlarmQuantity;
using C = AlarmCondition;

std::string TempFolder() {
    std::string path = ::testing::TempDir() + "orvane-alarms-XXXXXX";
    EXPECT_NE(::mkdtemp(path.data()), nullptr);
    return path;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Rules on every quantity, condition and severity, with names and messages that an INI
// reader would otherwise change or cut.
std::vector<AlarmRule> AwkwardRules() {
    static constexpr char kWithZero[] = "control \x01\x7f and a zero \0 inside";
    const std::string texts[] = {
        "",
        "  blanks at both ends  ",
        "\"in quotes\"",
        "back\\slash and \\n not a line break",
        "line\nbreak\r\nand CR LF",
        "tab\there",
        "; not a comment = [not a header]",
        "UTF-8: \xc3\xa9\xc3\xbc \xe2\x80\x94 \xe2\x9c\x93",
        "not UTF-8: \xff\xfe\xe9",
        std::string(kWithZero, sizeof kWithZero - 1),
    };
    std::vector<AlarmRule> rules;
    int n = 0;
    for (int q = 0; q <= static_cast<int>(Q::kSecondsSincePacket); ++q) {
        for (int c = 0; c <= static_cast<int>(C::kNoPacket); ++c) {
            AlarmRule r;
            r.id = "rule_" + std::to_string(n) + ".x-y";
            r.name = texts[n % std::size(texts)];
            r.message = texts[(n + 3) % std::size(texts)];
            r.enabled = n % 3 != 0;
            r.quantity = static_cast<Q>(q);
            r.condition = static_cast<C>(c);
            r.signal = r.quantity == Q::kSignal ? n % kSignalCount : 0;
            r.threshold = c == static_cast<int>(C::kNoPacket) ? 0.1 + n : 10.1 * n - 200.7;
            r.hysteresis = 0.1 * (n % 4);
            r.delayMs = n * 250;
            r.severity = n % 2 ? AlarmSeverity::kCritical : AlarmSeverity::kWarning;
            rules.push_back(r);
            ++n;
        }
    }
    // Every signal, named by its default label in the file.
    for (int s = 0; s < kSignalCount; ++s) {
        AlarmRule r;
        r.id = "signal-" + std::to_string(s);
        r.signal = s;
        r.threshold = s;
        rules.push_back(r);
    }
    return rules;
}

TEST(AlarmRulesFile, WhatTheWriterWritesReadsBackExactly) {
    const std::vector<AlarmRule> rules = AwkwardRules();
    std::string text, reason;
    ASSERT_TRUE(FormatAlarmRules(rules, text, reason)) << reason;
    std::vector<AlarmFileProblem> problems;
    const std::vector<AlarmRule> read = ParseAlarmRules(text, problems);
    for (const AlarmFileProblem& p : problems) ADD_FAILURE() << p.line << ": " << p.message;
    ASSERT_EQ(read.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(read[i], rules[i]) << rules[i].id;

    // Through the file: the same text, and the same rules.
    const std::string folder = TempFolder();
    const std::string path = folder + "/sub/alarms.ini";
    ASSERT_EQ(SaveAlarmRules(path, rules, reason), 0) << reason;
    EXPECT_EQ(Slurp(path), text);
    std::vector<AlarmRule> loaded;
    ASSERT_EQ(LoadAlarmRules(path, loaded, problems), 0);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(loaded, rules);
    // The file is plain lines of UTF-8: one key a line, no raw control bytes.
    for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

TEST(AlarmRulesFile, TheDefaultsComeFromAMissingFileAndReadBackFromTheirOwn) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/alarms.ini";
    std::vector<AlarmRule> rules;
    std::vector<AlarmFileProblem> problems;
    EXPECT_EQ(ReadAlarmRules(path, rules, problems), ENOENT);
    ASSERT_EQ(LoadAlarmRules(path, rules, problems), 0);
    EXPECT_EQ(rules, DefaultAlarmRules());
    ASSERT_EQ(rules.size(), 5u);
    std::string reason;
    ASSERT_EQ(SaveAlarmRules(path, rules, reason), 0);
    std::vector<AlarmRule> again;
    ASSERT_EQ(LoadAlarmRules(path, again, problems), 0);
    EXPECT_EQ(again, rules);
    EXPECT_TRUE(problems.empty());

    // A file with no rules in it means no rules, not the defaults.
    Write(path, "; every rule removed\n");
    ASSERT_EQ(LoadAlarmRules(path, again, problems), 0);
    EXPECT_TRUE(again.empty());

    // In the config folder.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(AlarmRulesPath(), folder + "/orvane/alarms.ini");
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(AlarmRulesFile, ABadLineIsNamedByItsNumberAndTheRestLoads) {
    const char* text =
        "; rules written by hand\r\n"      // 1
        "stray = 1\r\n"                    // 2: before any header
        "[good-1]\r\n"                     // 3
        "value = battery\r\n"              // 4
        "condition = below\r\n"            // 5
        "threshold = 11\r\n"               // 6
        "treshold = 3\r\n"                 // 7: unknown key
        "severity = loud\r\n"              // 8: no severity
        "message = \"unterminated\r\n"     // 9
        "garbage line\r\n"                 // 10
        "[bad id!]\r\n"                    // 11
        "value = team\r\n"                 // 12: part of the bad section, not reported again
        "[good-1]\r\n"                     // 13: a second definition
        "[no-condition]\r\n"               // 14
        "value = team\r\n"                 // 15
        "[no-threshold]\r\n"               // 16
        "value = team\r\n"                 // 17
        "condition = equal\r\n"            // 18
        "  [good-2]  \r\n"                 // 19
        "  Value =  Low   Battery \r\n"    // 20: case and blanks do not matter
        "CONDITION = Turns On\r\n"         // 21
        "delay_ms = 1.5\r\n"               // 22: not whole milliseconds
        "enabled = no\r\n"                 // 23
        "name = plain text, unquoted\r\n"  // 24
        "name = again\r\n"                 // 25: given twice
        "[hysteresis]\r\n"                 // 26
        "value = signal 40\r\n"            // 27
        "condition = above\r\n"            // 28
        "threshold = 1\r\n"                // 29
        "hysteresis = -1\r\n"              // 30: the rule fails its check, named at its header
        "[quiet]\r\n"                      // 31
        "condition = no packet\r\n"        // 32
        "threshold = 0x10\r\n"             // 33: not a number as the file writes them
        "message = \"a \\q escape\"\r\n";  // 34
    std::vector<AlarmFileProblem> problems;
    const std::vector<AlarmRule> rules = ParseAlarmRules(text, problems);
    std::vector<int> lines;
    for (const AlarmFileProblem& p : problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 7, 8, 9, 10, 11, 13, 14, 16, 22, 25, 26, 33, 34, 31}));
    ASSERT_EQ(problems.size(), 15u);
    EXPECT_EQ(problems[1].message, "unknown key 'treshold'");
    EXPECT_NE(problems[6].message.find("already defined at line 3"), std::string::npos);
    EXPECT_NE(problems[7].message.find("no condition"), std::string::npos);
    EXPECT_NE(problems[8].message.find("no threshold"), std::string::npos);
    EXPECT_NE(problems[14].message.find("no threshold"), std::string::npos);

    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, "good-1");
    EXPECT_EQ(rules[0].quantity, Q::kBatteryVolts);
    EXPECT_EQ(rules[0].condition, C::kBelow);
    EXPECT_EQ(rules[0].threshold, 11);
    EXPECT_EQ(rules[0].severity, AlarmSeverity::kWarning);
    EXPECT_EQ(rules[1].id, "good-2");
    EXPECT_EQ(rules[1].quantity, Q::kSignal);
    EXPECT_EQ(rules[1].signal, 4);
    EXPECT_EQ(rules[1].condition, C::kTurnsOn);
    EXPECT_FALSE(rules[1].enabled);
    EXPECT_EQ(rules[1].delayMs, 0);
    EXPECT_EQ(rules[1].name, "plain text, unquoted");
}

// A file saved by an editor that starts UTF-8 with a byte-order mark keeps its first rule.
TEST(AlarmRulesFile, AByteOrderMarkBeforeTheFirstRuleIsSkipped) {
    const std::string path = TempFolder() + "/alarms.ini";
    Write(path,
          "\xEF\xBB\xBF[battery]\r\nvalue = battery\r\ncondition = below\r\nthreshold = 11\r\n");
    std::vector<AlarmRule> rules;
    std::vector<AlarmFileProblem> problems;
    ASSERT_EQ(LoadAlarmRules(path, rules, problems), 0);
    EXPECT_TRUE(problems.empty()) << problems.front().message;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].id, "battery");
    EXPECT_EQ(rules[0].threshold, 11);
}

TEST(AlarmRulesFile, AWriteReplacesTheFileWholeOrLeavesItAlone) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/alarms.ini";
    std::string reason;
    ASSERT_EQ(SaveAlarmRules(path, DefaultAlarmRules(), reason), 0);
    const std::string before = Slurp(path);

    // Rules the file could not hold are refused before anything is written.
    std::vector<AlarmRule> twins = DefaultAlarmRules();
    twins[1].id = twins[0].id;
    EXPECT_EQ(SaveAlarmRules(path, twins, reason), EINVAL);
    EXPECT_NE(reason.find("battery-low"), std::string::npos);
    std::vector<AlarmRule> badId = DefaultAlarmRules();
    badId[2].id = "has space";
    EXPECT_EQ(SaveAlarmRules(path, badId, reason), EINVAL);
    std::vector<AlarmRule> longText = DefaultAlarmRules();
    longText[0].message.assign(kMaxRuleTextLength + 1, 'x');
    EXPECT_EQ(SaveAlarmRules(path, longText, reason), EINVAL);
    EXPECT_EQ(Slurp(path), before);

    // A file nobody may write is left whole (also for root).
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(SaveAlarmRules(path, {}, reason), EACCES);
    EXPECT_EQ(Slurp(path), before);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(SaveAlarmRules(path, {}, reason), 0);
    std::vector<AlarmRule> rules;
    std::vector<AlarmFileProblem> problems;
    ASSERT_EQ(LoadAlarmRules(path, rules, problems), 0);
    EXPECT_TRUE(rules.empty());

    // What cannot be read is an error, and the rules stay as they were.
    rules = DefaultAlarmRules();
    Write(path, std::string(kMaxAlarmFileSize + 1, ';'));
    EXPECT_EQ(LoadAlarmRules(path, rules, problems), EFBIG);
    EXPECT_EQ(LoadAlarmRules(folder, rules, problems), EISDIR);
    EXPECT_EQ(rules, DefaultAlarmRules());
}

}  // namespace
