// The Wireshark dissector under tshark, against `orvane-tool decode --csv` of the same
// capture: the simulator's stream with dropped, damaged, noisy and repeated frames and a
// silence, read 25 ms at a time so frames are split across records. Its fields give what
// decode's columns give, packet for packet, in one pass and in two (where the second pass
// reads what the first found); every bad CRC is a warning and every sequence gap a note.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_captures.h"

namespace {

struct Output {
    int status;
    std::string out;
};

// `command` through the shell, standard error thrown away (tshark warns about root there).
Output Shell(const std::string& command) {
    Output result{-1, {}};
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.out.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// Every value tshark printed for one field, in order: a record's several packets are one
// line, their values separated by commas.
std::vector<std::string> Values(const std::string& fieldsOutput, std::size_t column) {
    std::vector<std::string> values;
    std::istringstream lines(fieldsOutput);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream columns(line);
        std::string cell;
        for (std::size_t c = 0; c <= column && std::getline(columns, cell, '\t'); ++c) {
        }
        std::istringstream items(cell);
        for (std::string item; std::getline(items, item, ',');) values.push_back(item);
    }
    return values;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class Dissector : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = TestTempFolder();
        StreamOptions options;
        options.drop = 0.02;
        options.corrupt = 0.02;
        options.noise = 0.02;
        options.repeat = 0.01;
        options.seed = 147;
        options.batterySag = true;
        options.batteryOverSeconds = 20;
        m_capture = m_folder + "/match.pcap";
        ASSERT_TRUE(WriteTestCapture(m_capture, SimulatedReads(options, 30, {{10, 2}})));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // tshark with the dissector and a home of its own, so no profile or plugin of the user's
    // takes part.
    std::string Tshark(const std::string& args) const {
        return "env HOME='" + m_folder + "' XDG_CONFIG_HOME='" + m_folder +
               "' '" ORVANE_TSHARK "' -X lua_script:'" ORVANE_DISSECTOR "' -r '" + m_capture +
               "' " + args;
    }

    std::string m_folder;
    std::string m_capture;
};

TEST_F(Dissector, FieldsAreDecodesColumnsInOnePassAndInTwo) {
    const CsvTable csv = DecodeCsv(ORVANE_TOOL, m_capture);
    ASSERT_GT(csv.rows.size(), 1500u);
    // Field and column; the first two are on every packet, accepted or not, the others on
    // the accepted ones only.
    const std::pair<const char*, const char*> pairs[] = {
        {"orvane.status", nullptr},
        {"orvane.sequence", "sequence"},
        {"orvane.battery", "battery_volts"},
        {"orvane.battery_raw", "battery_raw"},
        {"orvane.team", "team"},
        {"orvane.channel", "channel"},
        {"orvane.tether_detect", "Tether Detect"},
        {"orvane.switch_16", "Switch 16"},
        {"orvane.analog_1", "Analog 1"},
        {"orvane.port_1_wheel", "Port 1 Wheel"},
    };
    std::string args = "-T fields";
    for (const auto& [field, column] : pairs) args += std::string(" -e ") + field;
    for (const char* passes : {"", "-2 "}) {
        const Output out = Shell(Tshark(passes + args));
        ASSERT_EQ(out.status, 0) << passes;
        const std::vector<std::string> status = Values(out.out, 0);
        for (std::size_t c = 1; c < std::size(pairs); ++c) {
            std::vector<std::string> got = Values(out.out, c);
            if (c == 1) {
                ASSERT_EQ(got.size(), status.size());
                std::vector<std::string> accepted;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    if (status[i] == "accepted") accepted.push_back(got[i]);
                }
                got = accepted;
            }
            std::vector<std::string> expected;
            for (const auto& row : csv.rows) {
                expected.push_back(row[static_cast<std::size_t>(csv.Column(pairs[c].second))]);
            }
            EXPECT_EQ(got, expected) << passes << pairs[c].first;
        }
    }
    // The battery on its own, as a user would ask for it.
    const Output battery = Shell(Tshark("-T fields -e orvane.battery"));
    std::vector<std::string> volts;
    for (const auto& row : csv.rows) {
        volts.push_back(row[static_cast<std::size_t>(csv.Column("battery_volts"))]);
    }
    EXPECT_EQ(Values(battery.out, 0), volts);
}

TEST_F(Dissector, BadCrcIsAWarningAndASequenceGapANote) {
    const std::string statsFile = m_folder + "/stats.txt";
    const Output decode = Shell("'" ORVANE_TOOL "' decode --csv '" + m_capture + "' 2>'" +
                                statsFile + "' >/dev/null; cat '" + statsFile + "'");
    const long long badCrc = StatsLineValue(decode.out, "badck");
    const long long gaps = StatsLineValue(decode.out, "wrg-pkt#");
    const long long cut = StatsLineValue(decode.out, "runt");
    ASSERT_GT(badCrc, 10);
    ASSERT_GT(gaps, 10);

    const Output verbose = Shell(Tshark("-V"));
    ASSERT_EQ(verbose.status, 0);
    EXPECT_EQ(Count(verbose.out, "[Expert Info (Warning/Checksum): Bad CRC: residual "),
              static_cast<std::size_t>(badCrc));
    EXPECT_EQ(Count(verbose.out, "[Expert Info (Note/Sequence): Sequence gap: expected #"),
              static_cast<std::size_t>(gaps));
    // Runts are frames cut short by a marker, or stray bytes before one.
    EXPECT_EQ(Count(verbose.out, " of a frame cut short") + Count(verbose.out, " out of sync, "),
              static_cast<std::size_t>(cut));
    // Each read names its protocol and, in its packets, their fields.
    EXPECT_NE(verbose.out.find("Orvane read, "), std::string::npos);
    EXPECT_NE(verbose.out.find("Team: 1234"), std::string::npos);
    EXPECT_NE(verbose.out.find(" = Valid Rx: True"), std::string::npos);
    EXPECT_NE(verbose.out.find("        Battery (V): 12.4\n"), std::string::npos);
    EXPECT_EQ(verbose.out.find("User encapsulation not handled"), std::string::npos);
}

}  // namespace
