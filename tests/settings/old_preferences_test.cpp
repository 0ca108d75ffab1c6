// The preferences of older versions (registry.reg), read once when they move to orvane.conf.
#include "settings/old_preferences.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const std::string kKey = "[HKEY_CURRENT_USER\\Software\\Orvane]\r\n";

struct FindCase {
    const char* name;
    std::string file;
    bool present;
    uint32_t value;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class OldPreferencesTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(OldPreferencesTable, OnlyAWellFormedDwordCounts) {
    const FindCase& c = GetParam();
    std::optional<uint32_t> value;
    for (const OldPreference& found : ReadOldPreferences(c.file)) {
        if (found.name == "DontShowWelcomeVersion" || found.name == "dontshowwelcomeversion")
            value = found.dword;
    }
    EXPECT_EQ(value.has_value(), c.present);
    if (c.present && value) {
        EXPECT_EQ(*value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, OldPreferencesTable,
    ::testing::Values(
        FindCase{"Dword",
                 "REGEDIT4\r\n\r\n" + kKey + "\"DontShowWelcomeVersion\"=dword:0000000a\r\n", true,
                 10},
        FindCase{"LfAndUpperHex",
                 "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvane]\n"
                 "\"DontShowWelcomeVersion\"=dword:FFFFFFFF\n",
                 true, 0xFFFFFFFF},
        FindCase{"ShortDword", kKey + "\"DontShowWelcomeVersion\"=dword:2", true, 2},
        FindCase{"NamesIgnoreCase",
                 "[hkey_current_user\\software\\orvane]\r\n"
                 "\"dontshowwelcomeversion\"=dword:00000001\r\n",
                 true, 1},
        FindCase{"AmongOtherValues",
                 kKey + "\"Text\"=\"x\"\r\n\"Bytes\"=hex:01,02,\\\r\n  03,04\r\n"
                        "\"DontShowWelcomeVersion\"=dword:00000002\r\n",
                 true, 2},
        FindCase{"Text", kKey + "\"DontShowWelcomeVersion\"=\"2\"\r\n", false, 0},
        FindCase{"FourBinaryBytes", kKey + "\"DontShowWelcomeVersion\"=hex:02,00,00,00\r\n", false,
                 0},
        FindCase{"NineDigits", kKey + "\"DontShowWelcomeVersion\"=dword:000000002\r\n", false, 0},
        FindCase{"NotHex", kKey + "\"DontShowWelcomeVersion\"=dword:0000000g\r\n", false, 0},
        FindCase{"NoDigits", kKey + "\"DontShowWelcomeVersion\"=dword:\r\n", false, 0},
        FindCase{"Signed", kKey + "\"DontShowWelcomeVersion\"=dword:-1\r\n", false, 0},
        FindCase{"TrailingJunk", kKey + "\"DontShowWelcomeVersion\"=dword:00000002 x\r\n", false,
                 0},
        FindCase{"UnquotedName", kKey + "DontShowWelcomeVersion=dword:00000002\r\n", false, 0},
        FindCase{"UnclosedName", kKey + "\"DontShowWelcomeVersion=dword:00000002\r\n", false, 0},
        FindCase{"OtherKey",
                 "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                 "\"DontShowWelcomeVersion\"=dword:00000002\r\n",
                 false, 0},
        FindCase{"BeforeAnyKey", "\"DontShowWelcomeVersion\"=dword:00000002\r\n", false, 0},
        FindCase{"InsideHexContinuation",
                 kKey + "\"Bytes\"=hex:01,\\\r\n\"DontShowWelcomeVersion\"=dword:00000002\r\n",
                 false, 0},
        FindCase{"FirstEntryWins",
                 kKey + "\"DontShowWelcomeVersion\"=\"2\"\r\n"
                        "\"DontShowWelcomeVersion\"=dword:00000002\r\n",
                 false, 0},
        FindCase{"Empty", "", false, 0},
        FindCase{"Binary", std::string("\0\xFF\x01[\"", 5), false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(OldPreferences, TextsReadWithTheirEscapesAndADamagedOneAlone) {
    const std::string file =
        "REGEDIT4\r\n\r\n" + kKey +
        "\"Broker\"=\"mqtt://pit\"\r\n"
        "\"Quoted\"=\"a \\\"b\\\" c\\\\\"\r\n"
        // A raw line break inside a text: the text runs on to its closing quote.
        "\"RecentRecordings\"=\"/a.pcap|/b\r\nc.pcap|/d.pcap\"\r\n"
        // A closing quote escaped by mistake: the line's last quote ends the text.
        "\"Name\"=\"pit\\\"\r\n"
        "\"DontShowWelcomeVersion\"=dword:00000002\r\n";
    const std::vector<OldPreference> values = ReadOldPreferences(file);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].text, "mqtt://pit");
    EXPECT_EQ(values[1].text, "a \"b\" c\\");
    EXPECT_EQ(values[2].text, "/a.pcap|/b\nc.pcap|/d.pcap");
    EXPECT_EQ(values[3].text, "pit\\");
    EXPECT_EQ(values[4].dword, 2u);
}

}  // namespace
