// The preferences in orvane.conf, and their one-time takeover from an older registry.reg.
#include "settings/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/settings/settings_fakes.h"

namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_had) {
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::string File(const std::string& name) const { return dir.File("orvane/" + name); }
    void Write(const std::string& name, const std::string& text) {
        ::mkdir(dir.File("orvane").c_str(), 0700);
        std::ofstream(File(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir;

  private:
    bool m_had = false;
    std::string m_old;
};

TEST_F(PreferencesTest, ValuesAreKeptInOrvaneConf) {
    EXPECT_FALSE(IntPreference(preference::kDontShowWelcome));
    EXPECT_TRUE(SetIntPreference(preference::kDontShowWelcome, 2));
    EXPECT_TRUE(SetTextPreference(preference::kRemoteBroker, "mqtt://pit|x \"y\""));
    RecentRecordings recent;
    recent.Add("/r/a.pcap");
    recent.Add("/r/b|c\nd.pcap");
    EXPECT_TRUE(SetRecentRecordingsPreference(recent));
    EXPECT_EQ(IntPreference(preference::kDontShowWelcome), 2);
    EXPECT_EQ(TextPreference(preference::kRemoteBroker), "mqtt://pit|x \"y\"");
    EXPECT_EQ(RecentRecordingsPreference().paths(), recent.paths());
    EXPECT_EQ(PreferencesPath().toStdString(), File("orvane.conf"));
    EXPECT_NE(Read("orvane.conf").find("DontShowWelcomeVersion=2"), std::string::npos);
}

TEST_F(PreferencesTest, AnEntryOfTheRecentListEditedIntoSomethingElseGoesAlone) {
    Write("orvane.conf",
          "[RecentRecordings]\n1\\path=/r/a.pcap\n2\\path=@Variant(\\0\\0\\0\\x7f\\0)\n"
          "3\\path=/r/c.pcap\nsize=3\n");
    EXPECT_EQ(RecentRecordingsPreference().paths(),
              (std::vector<std::string>{"/r/a.pcap", "/r/c.pcap"}));
}

TEST_F(PreferencesTest, AnOldRegistryFileIsTakenOverOnceAndLeftAlone) {
    const std::string old =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"
        "\"dontshowwelcomeversion\"=dword:00000002\r\n"
        "\"AlarmRecordSeconds\"=dword:0000003c\r\n"
        "\"ShareName\"=\"pit\"\r\n"
        // A raw line break in the recent list costs that entry alone.
        "\"RecentRecordings\"=\"/r/a.pcap|/r/b\r\nc.pcap|/r/d.pcap\"\r\n";
    Write("registry.reg", old);
    EXPECT_TRUE(ImportOldPreferences());
    EXPECT_EQ(IntPreference(preference::kDontShowWelcome), 2);
    EXPECT_EQ(IntPreference(preference::kAlarmRecordSeconds), 60);
    EXPECT_EQ(TextPreference(preference::kShareName), "pit");
    EXPECT_EQ(RecentRecordingsPreference().paths(),
              (std::vector<std::string>{"/r/a.pcap", "/r/d.pcap"}));
    EXPECT_EQ(Read("registry.reg"), old);

    // Once: what is set from now on stays, whatever the old file says.
    EXPECT_TRUE(SetIntPreference(preference::kDontShowWelcome, 1));
    EXPECT_FALSE(ImportOldPreferences());
    EXPECT_EQ(IntPreference(preference::kDontShowWelcome), 1);
    EXPECT_EQ(Read("registry.reg"), old);
}

}  // namespace
