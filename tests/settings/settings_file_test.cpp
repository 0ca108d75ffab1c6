// Loading and saving the main window's settings, and the three File-menu commands.
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "link/dash_link.h"
#include "link/default_labels.h"
#include "settings/mycfgstore.h"
#include "tests/settings/settings_fakes.h"

namespace {

std::string DefaultFile(int skip, int port) {
    std::string text = "[Display]\r\nSkipFrames=" + std::to_string(skip) +
                       "\r\n[Comm]\r\nPort=" + std::to_string(port) + "\r\n[VUV.labels]\r\n";
    for (int k = 0; k < kLabelCount; ++k) {
        text += std::to_string(IDC_LABEL0 + k) + "=" + kDefaultLabels[k] + "\r\n";
    }
    return text;
}

std::string ErrorText(int error) { return std::strerror(error); }

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override { g_skipFrames.store(0); }
    std::string Cfg() const { return dir.File("orvane.cfg"); }
    void SetAllDefaults() {
        for (int k = 0; k < kLabelCount; ++k) host.labels[IDC_LABEL0 + k] = kDefaultLabels[k];
    }

    TempDir dir;
    FakeHost host;
    TraceCapture trace;
};

TEST_F(SettingsFileTest, SaveWritesTheWholeFileInOrder) {
    SetAllDefaults();
    g_skipFrames.store(8);
    host.port = 1;
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(ReadFileText(Cfg()), DefaultFile(8, 1));

    host.port = 0;  // no port open
    g_skipFrames.store(0);
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(ReadFileText(Cfg()), DefaultFile(0, 0));
}

TEST_F(SettingsFileTest, RoundTripOfEveryLabelTheEditorAccepts) {
    host.labels[1201] = std::string(kCfgMaxValueChars, 'L');
    host.labels[1202] = std::string(kCfgMaxValueChars - 1, 'M') + "\xC3\xA9";  // 128 characters
    host.labels[1203] = "Caf\xC3\xA9 \xE2\x82\xAC; #not a comment = fine";
    host.labels[1204] = "";
    host.labels[1245] = std::string(kCfgMaxValueChars, 'Z');
    host.port = 3;
    g_skipFrames.store(40);
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);

    FakeHost loaded;
    ASSERT_EQ(LoadSettings(loaded, Cfg().c_str()), 1);
    EXPECT_EQ(loaded.labels, host.labels);
    EXPECT_EQ(loaded.skipFramesCalls, std::vector<unsigned>{40});
    EXPECT_EQ(loaded.commInitCalls, std::vector<int>{3});
    EXPECT_EQ(g_skipFrames.load(), 40);
}

struct LabelCase {
    const char* name;
    std::string label;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelTable : public SettingsFileTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTable, ReadsBackExactly) {
    for (int id = IDC_LABEL0; id < IDC_LABEL0 + kLabelCount; ++id) host.labels[id] = GetParam().label;
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    FakeHost loaded;
    ASSERT_EQ(LoadSettings(loaded, Cfg().c_str()), 1) << ReadFileText(Cfg());
    EXPECT_EQ(loaded.labels, host.labels) << ReadFileText(Cfg());
}

INSTANTIATE_TEST_SUITE_P(
    Nasty, LabelTable,
    ::testing::Values(LabelCase{"LeadingBlanks", "  lead"}, LabelCase{"TrailingBlanks", "trail  "},
                      LabelCase{"OnlyBlanks", "   "}, LabelCase{"LeadingTab", "\tTab"},
                      LabelCase{"TabInside", "a\tb"}, LabelCase{"DoubleQuoted", "\"quoted\""},
                      LabelCase{"SingleQuoted", "'single'"},
                      LabelCase{"QuotesAndBlanks", " \"x\" "}, LabelCase{"EmptyQuotes", "\"\""},
                      LabelCase{"LeadingQuote", "\"lead"}, LabelCase{"TrailingQuote", "trail'"},
                      LabelCase{"LoneQuote", "\""}, LabelCase{"MixedQuotes", "\"mixed'"},
                      LabelCase{"Equals", "a=b"}, LabelCase{"Semicolon", "; not a comment"},
                      LabelCase{"Bracket", "[not a section]"},
                      LabelCase{"NonAscii", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8B"},
                      LabelCase{"Chars128", std::string(kCfgMaxValueChars, 'L')},
                      LabelCase{"Chars128Quoted",
                                " " + std::string(kCfgMaxValueChars - 2, 'Q') + " "},
                      LabelCase{"Chars128QuotedNonAscii",
                                "'" + std::string(kCfgMaxValueChars - 3, 'L') + "\xC3\xA9'"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingsFileTest, OnlyLabelsTheReaderWouldChangeAreQuoted) {
    host.labels[1201] = " lead";
    host.labels[1202] = "\"lead";
    host.labels[1203] = "'both'";
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    const std::string saved = ReadFileText(Cfg());
    EXPECT_NE(saved.find("\r\n1201=\" lead\"\r\n1202=\"lead\r\n1203=\"'both'\"\r\n1204=template"),
              std::string::npos)
        << saved;
}

TEST_F(SettingsFileTest, OverLongLabelFailsAndStaysUnchanged) {
    WriteFileText(Cfg(), "[VUV.labels]\n1201=" + std::string(kCfgMaxValueChars + 1, 'x') +
                             "\n1202=Fine\n1203=" + std::string(1000, 'y') + "\n");
    errno = 0;
    EXPECT_EQ(LoadSettings(host, Cfg().c_str()), 0);
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(host.labels[1201], TemplateLabel(1201));
    EXPECT_EQ(host.labels[1202], "Fine");
    EXPECT_EQ(host.labels[1203], TemplateLabel(1203));
    EXPECT_EQ(host.labels[1204], kDefaultLabels[3]);
    // The rest is still applied: rate and default port.
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_EQ(host.commInitCalls, std::vector<int>{1});
}

TEST_F(SettingsFileTest, MissingLabelsTakeTheirDefaults) {
    WriteFileText(Cfg(), "[VUV.labels]\r\n1201=Mine\r\n1245=Last\r\n[Other]\r\n1202=Not mine\r\n");
    ASSERT_EQ(LoadSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(host.labels[1201], "Mine");
    EXPECT_EQ(host.labels[1245], "Last");
    for (int id = 1202; id < 1245; ++id) EXPECT_EQ(host.labels[id], kDefaultLabels[id - 1201]);
}

struct PortCase {
    const char* name;
    std::string file;
    std::vector<int> commInits;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortTable : public SettingsFileTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortTable, OpensThePortTheFileNames) {
    host.port = 2;  // COM2 open before the load
    WriteFileText(Cfg(), GetParam().file);
    EXPECT_EQ(LoadSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(host.commInitCalls, GetParam().commInits);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortTable,
    ::testing::Values(
        PortCase{"Zero", "[Comm]\nPort=0\n", {}}, PortCase{"Three", "[Comm]\nPort=3\n", {3}},
        PortCase{"Hex", "[Comm]\nPort=0x2\n", {2}}, PortCase{"Octal", "[Comm]\nPort=010\n", {8}},
        PortCase{"Text", "[Comm]\nPort=abc\n", {}}, PortCase{"Negative", "[Comm]\nPort=-1\n", {}},
        PortCase{"Huge", "[Comm]\nPort=99999999999\n", {2147483647}},
        PortCase{"Trailing", "[Comm]\nPort= 12abc\n", {12}},
        PortCase{"NoCommSection", "[Display]\nSkipFrames=8\n", {1}}),
    [](const auto& p) { return std::string(p.param.name); });

struct SkipCase {
    const char* name;
    const char* text;
    unsigned passed;
    int setting;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipTable : public SettingsFileTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipTable, PassesTheNumberToTheRateSetter) {
    WriteFileText(Cfg(), std::string("[Display]\nSkipFrames=") + GetParam().text + "\n");
    EXPECT_EQ(LoadSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{GetParam().passed});
    EXPECT_EQ(g_skipFrames.load(), GetParam().setting);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SkipTable,
    ::testing::Values(SkipCase{"Octal", "010", 8, 8}, SkipCase{"Forty", "40", 40, 40},
                      SkipCase{"FortyOne", "41", 41, 8}, SkipCase{"MinusOne", "-1", 4294967295u, 8},
                      SkipCase{"Command32783", "32783", 32783, 8},
                      SkipCase{"Command32784", "32784", 32784, 0}, SkipCase{"Zero", "0", 0, 0},
                      SkipCase{"Text", "abc", 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingsFileTest, NoPathAppliesDefaultsAndLeavesThePort) {
    host.port = 2;
    host.labelsModified = 1;
    EXPECT_EQ(LoadSettings(host, nullptr), 1);
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(host.labels[IDC_LABEL0 + k], kDefaultLabels[k]);
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_TRUE(host.commInitCalls.empty());
    EXPECT_EQ(host.labelsModified, 1);
}

TEST_F(SettingsFileTest, SavingKeepsOtherSections) {
    WriteFileText(Cfg(), "; mine\n[Mine]\nkeep=this\n[Comm]\nPort=4\nBaud=19200\n");
    host.port = 2;
    g_skipFrames.store(8);
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    const std::string saved = ReadFileText(Cfg());
    EXPECT_EQ(saved.rfind("; mine\n[Mine]\nkeep=this\n[Comm]\nPort=2\nBaud=19200\n[Display]\n"
                          "SkipFrames=8\n[VUV.labels]\n1201=",
                          0),
              0u)
        << saved;
}

TEST_F(SettingsFileTest, SaveAttemptsEveryWriteAndReportsFailure) {
    const std::string path = dir.File("missing/orvane.cfg");
    errno = 0;
    EXPECT_EQ(SaveSettings(host, path.c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SettingsFileTest, LoadCommandAsksForAnExistingFile) {
    WriteFileText(Cfg(), "[Comm]\nPort=0\n[VUV.labels]\n1201=Loaded\n");
    host.dialogAnswers.push_back({IDOK, Cfg()});
    ScriptedBoxes boxes(kNoBox);
    OnLoadSettings(host);
    ASSERT_EQ(host.dialogRequests.size(), 1u);
    const FileDialogRequest& r = host.dialogRequests[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.flags, 0x1800u);
    EXPECT_STREQ(r.filter, "Dashboard Settings (*.cfg)|*.cfg|All Files (*.*)|*.*||");
    EXPECT_STREQ(r.defaultExtension, "cfg");
    EXPECT_STREQ(r.initialName, "orvane.cfg");
    EXPECT_EQ(host.dialogInitialPaths[0], "orvane.cfg");
    EXPECT_EQ(trace.Text(), "nResp = 1, path=[" + Cfg() + "]\n");
    EXPECT_EQ(host.labels[1201], "Loaded");
    EXPECT_TRUE(boxes.Shown().empty());
}

struct TooLongCase {
    const char* name;
    std::string before;  // sections before [VUV.labels]
    std::string labels;  // its lines
    std::string reason;  // what the box says under its first line
};

void PrintTo(const TooLongCase& c, std::ostream* os) { *os << c.name; }

class TooLongTable : public SettingsFileTest, public ::testing::WithParamInterface<TooLongCase> {};

TEST_P(TooLongTable, LoadCommandNamesTheLabelsLeftUnchanged) {
    WriteFileText(Cfg(),
                  GetParam().before + "[VUV.labels]\n" + GetParam().labels + "1202=Applied\n");
    host.dialogAnswers.push_back({IDOK, Cfg()});
    ScriptedBoxes boxes(kNoBox, {IDOK});
    OnLoadSettings(host);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "Failed loading from \"" + Cfg() + "\" -\n\n" + GetParam().reason);
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
    EXPECT_EQ(boxes.Shown()[0].type, MB_OK);
    EXPECT_EQ(host.labels[1202], "Applied");
}

const std::string k129(kCfgMaxValueChars + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Values, TooLongTable,
    ::testing::Values(
        TooLongCase{"OneLabel", "", "1205=" + k129 + "\n",
                    "The label 1205 ([VUV.labels]) is longer than 128 characters; it was left "
                    "unchanged."},
        TooLongCase{"ThreeLabels", "", "1201=" + k129 + "\n1203=" + k129 + "\n1245=" + k129 + "\n",
                    "The label 1201 ([VUV.labels]) and 2 more labels are longer than 128 "
                    "characters; they were left unchanged."},
        TooLongCase{"RateAndPort",
                    "[Display]\nSkipFrames=" + k129 + "\n[Comm]\nPort=" + k129 + "\n",
                    "1244=" + k129 + "\n",
                    "The value SkipFrames ([Display]) is longer than 128 characters; the default "
                    "display rate was used.\nThe value Port ([Comm]) is longer than 128 "
                    "characters; the port was left unchanged.\nThe label 1244 ([VUV.labels]) is "
                    "longer than 128 characters; it was left unchanged."}),
    [](const auto& p) { return std::string(p.param.name); });

// What stands at the settings file's path instead of a readable file.
struct UnreadableCase {
    const char* name;
    void (*make)(const std::string& path);
    int error;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableTable : public SettingsFileTest,
                        public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableTable, LoadFailsAndChangesNothing) {
    GetParam().make(Cfg());
    if (GetParam().error == EACCES && ::access(Cfg().c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads files without read permission (root)";
    }
    host.port = 2;
    host.labels[1201] = "Mine";
    host.dialogAnswers.push_back({IDOK, Cfg()});
    ScriptedBoxes boxes(kNoBox, {IDOK});
    OnLoadSettings(host);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Failed loading from \"" + Cfg() + "\" -\n\n" +
                                         ErrorText(GetParam().error) + "\nWindows error #" +
                                         std::to_string(GetParam().error) + ".");
    EXPECT_EQ(host.labels[1201], "Mine");
    EXPECT_EQ(host.labels[1202], TemplateLabel(1202));
    EXPECT_TRUE(host.skipFramesCalls.empty());
    EXPECT_TRUE(host.commInitCalls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnreadableTable,
    ::testing::Values(
        UnreadableCase{"Folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, EISDIR},
        UnreadableCase{"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, EINVAL},
        UnreadableCase{"NoReadPermission",
                       [](const std::string& p) {
                           WriteFileText(p, "[Comm]\nPort=3\n");
                           ::chmod(p.c_str(), 0);
                       },
                       EACCES}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingsFileTest, CancelledDialogsChangeNothing) {
    host.labelsModified = 1;
    ScriptedBoxes boxes(kNoBox);
    OnLoadSettings(host);
    OnSaveSettings(host);
    EXPECT_EQ(trace.Text(), "nResp = 2, path=[orvane.cfg]\nnResp = 2, path=[orvane.cfg]\n");
    EXPECT_EQ(host.labelsModified, 1);
    EXPECT_TRUE(host.skipFramesCalls.empty());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST_F(SettingsFileTest, SaveCommandClearsTheFlagOnlyOnSuccess) {
    host.labelsModified = 1;
    ScriptedBoxes boxes(kNoBox, {IDOK});
    const std::string bad = dir.File("missing/x.cfg");
    host.dialogAnswers.push_back({IDOK, bad});
    OnSaveSettings(host);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Failed saving to \"" + bad + "\" -\n\n" + ErrorText(ENOENT) +
                                         "\nWindows error #" + std::to_string(ENOENT) + ".");
    EXPECT_EQ(host.labelsModified, 1);

    host.dialogAnswers.push_back({IDOK, Cfg()});
    OnSaveSettings(host);
    ASSERT_EQ(host.dialogRequests.size(), 2u);
    EXPECT_TRUE(host.dialogRequests[1].save);
    EXPECT_EQ(host.dialogRequests[1].flags, 0u);
    EXPECT_EQ(host.labelsModified, 0);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(FileExists(Cfg()));
}

TEST_F(SettingsFileTest, RestoreDefaultsKeepsPortAndFlag) {
    host.port = 2;
    host.labelsModified = 1;
    g_skipFrames.store(0);
    OnRestoreDefaults(host);
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(host.labels[IDC_LABEL0 + k], kDefaultLabels[k]);
    EXPECT_EQ(g_skipFrames.load(), 8);
    EXPECT_EQ(host.port, 2);
    EXPECT_TRUE(host.commInitCalls.empty());
    EXPECT_EQ(host.labelsModified, 1);
}

TEST(MyCfgStoreTest, EmptyPathReadsDefaultsAndCannotWrite) {
    TraceCapture trace;
    ScriptedBoxes boxes(kNoBox, {IDCANCEL});
    MyCfgStore store;
    std::string out;
    EXPECT_EQ(store.CfgGetStr("S", "k", out, "dflt"), 1);
    EXPECT_EQ(out, "dflt");
    int value = 5;
    EXPECT_EQ(store.CfgGetInt("S", "k", &value, "0x10"), 1);
    EXPECT_EQ(value, 16);
    // A write needs a file: the assertion reports it, the write fails.
    EXPECT_EQ(store.CfgSetStr("S", "k", "v"), 0);
    EXPECT_NE(trace.Text().find("\"!m_path.empty()\" is false"), std::string::npos);
    g_assertsDisabled.store(0);
}

TEST(MyCfgStoreTest, FailedIntReadLeavesTheValue) {
    TempDir dir;
    const std::string path = dir.File("t.cfg");
    WriteFileText(path, "[S]\nk=" + std::string(300, '1') + "\nm=-99999999999\n");
    MyCfgStore store(path.c_str());
    int value = 42;
    EXPECT_EQ(store.CfgGetInt("S", "k", &value, "0"), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(store.CfgGetInt("S", "m", &value, "0"), 1);
    EXPECT_EQ(value, -2147483647 - 1);
}

}  // namespace
