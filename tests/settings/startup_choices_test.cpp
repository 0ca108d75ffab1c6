// The start-up settings choice, each case in a temporary current folder.
#include "settings/startup_choices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <ostream>
#include <string>

#include "link/default_labels.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_fakes.h"

namespace {

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        m_oldCwd = cwd;
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadXdg = old != nullptr;
        if (m_hadXdg) m_oldXdg = old;
        ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(m_oldCwd.c_str()), 0);
        if (m_hadXdg) {
            ::setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    TempDir dir;
    FakeTarget host;
    TraceCapture trace;

  private:
    std::string m_oldCwd;
    // Tells a variable that was unset from one set to an empty text, so that TearDown restores the
    // right state.
    bool m_hadXdg = false;
    std::string m_oldXdg;
};

TEST_F(StartupTest, FirstStartOpensCom1WithDefaults) {
    RunStartupSettingsChoice(host);
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(host.labels[LabelKey(k)], kDefaultLabels[k]);
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_EQ(host.openPortCalls, std::vector<int>{1});
    EXPECT_EQ(trace.Text().find("orvane.cfg loaded"), std::string::npos);
    EXPECT_FALSE(FileExists(dir.File("orvane.cfg")));
}

struct StartupFileCase {
    const char* name;
    const char* file;
    std::vector<int> openPorts;
    // A piece of text that must occur somewhere in the captured trace, not the whole of it.
    const char* trace;
};

void PrintTo(const StartupFileCase& c, std::ostream* os) { *os << c.name; }

class StartupFileTable : public StartupTest,
                         public ::testing::WithParamInterface<StartupFileCase> {};

TEST_P(StartupFileTable, AppliesOrvaneCfg) {
    WriteFileText(dir.File("orvane.cfg"), GetParam().file);
    RunStartupSettingsChoice(host);
    EXPECT_EQ(host.openPortCalls, GetParam().openPorts);
    EXPECT_NE(trace.Text().find(GetParam().trace), std::string::npos) << trace.Text();
}

// Port0 and NoCommSection differ on purpose: an explicit 0 opens no port, while a missing key
// means the default, COM1.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupFileTable,
    ::testing::Values(
        StartupFileCase{"Port3", "[Comm]\r\nPort=3\r\n", {3}, ".\\orvane.cfg loaded\n"},
        StartupFileCase{"Port0", "[Comm]\r\nPort=0\r\n", {}, ".\\orvane.cfg loaded\n"},
        StartupFileCase{
            "NoCommSection", "[Display]\r\nSkipFrames=0\r\n", {1}, ".\\orvane.cfg loaded\n"},
        // No settings file at all: the defaults and COM1, as when there is none.
        StartupFileCase{"Empty",
                        "",
                        {1},
                        ".\\orvane.cfg could not be read (not a settings file); using the "
                        "defaults\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StartupTest, TheCommandLineNamesTheFileAndThePortInstead) {
    WriteFileText(dir.File("orvane.cfg"), "[Comm]\r\nPort=3\r\n");
    WriteFileText(dir.File("other.cfg"), "[Comm]\r\nPort=2\r\n[VUV.labels]\r\n1201=Other\r\n");
    struct Case {
        const char* what;
        std::string file;
        int port;
        std::vector<int> openPorts;
        std::string firstLabel;
    };
    // Port 0 stands for no override, so the first row opens port 2 from the file. In the other
    // rows the given port is the only one opened: the file's port must not be opened first and
    // then replaced. A missing file still leaves the port override in force.
    const std::vector<Case> cases = {
        {"--settings", dir.File("other.cfg"), 0, {2}, "Other"},
        {"--port COM4: the file's port untouched", kStartupSettingsPath, 4, {4}, "Tether Detect"},
        {"both", dir.File("other.cfg"), 1, {1}, "Other"},
        {"--settings of a missing file: the defaults",
         dir.File("none.cfg"),
         4,
         {4},
         kDefaultLabels[0]},
    };
    for (const Case& c : cases) {
        // A new target for each row, because the fake's list of calls only grows.
        FakeTarget fresh;
        StartupOverrides overrides;
        overrides.settingsPath = c.file;
        overrides.port = c.port;
        RunStartupSettingsChoice(fresh, overrides);
        EXPECT_EQ(fresh.openPortCalls, c.openPorts) << c.what;
        EXPECT_EQ(fresh.labels[LabelKey(0)], c.firstLabel) << c.what;
    }
}

TEST_F(StartupTest, UnreadableStartupFileShowsNoBox) {
    // The label is far beyond the 128-character limit, so the load fails in part: 1201 keeps its
    // template text, 1202 takes its default and the rate of 0 is still applied.
    WriteFileText(dir.File("orvane.cfg"),
                  "[Display]\nSkipFrames=0\n[VUV.labels]\n1201=" + std::string(300, 'x') + "\n");
    // Installed to record any box, so that the check for none below means something.
    ScriptedBoxes boxes(kNoBox);
    RunStartupSettingsChoice(host);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(host.labels[1201], TemplateLabel(1201));
    EXPECT_EQ(host.labels[1202], kDefaultLabels[1]);
    EXPECT_EQ(host.skipFrames, 0);
}

TEST_F(StartupTest, OrvaneCfgThatCannotBeReadCountsAsMissing) {
    // A folder in the file's place exists but cannot be read as a file, even by root, for whom
    // removing read permission would not be enough.
    ASSERT_EQ(::mkdir(dir.File("orvane.cfg").c_str(), 0700), 0);
    ScriptedBoxes boxes(kNoBox);
    RunStartupSettingsChoice(host);
    EXPECT_TRUE(boxes.Shown().empty());
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(host.labels[LabelKey(k)], kDefaultLabels[k]);
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_EQ(host.openPortCalls, std::vector<int>{1});
}

}  // namespace
