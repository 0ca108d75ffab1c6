// Loading and saving the dashboard's settings: labels, display rate and port.
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "link/default_labels.h"
#include "settings/display_rate.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fakes.h"

namespace {

// Builds the exact bytes expected of a save into a new file when the labels hold their defaults:
// three sections in fixed order, CRLF after each line, one key per label. For skip 8 and port 1
// the text opens with SkipFrames=8 under [Display], then Port=1 under [Comm]. Tests compare it by
// equality, so a change of order or line ending fails them.
std::string DefaultFile(int skip, int port) {
    std::string text = "[Display]\r\nSkipFrames=" + std::to_string(skip) +
                       "\r\n[Comm]\r\nPort=" + std::to_string(port) + "\r\n[VUV.labels]\r\n";
    for (int k = 0; k < kLabelCount; ++k) {
        // Written without quotes, so the comparison holds only while no default label needs
        // quoting on a save.
        text += std::to_string(LabelKey(k)) + "=" + kDefaultLabels[k] + "\r\n";
    }
    return text;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    std::string Cfg() const { return dir.File("orvane.cfg"); }
    // The fake starts with template texts, so a test that compares with DefaultFile has to put the
    // defaults in first.
    void SetAllDefaults() {
        for (int k = 0; k < kLabelCount; ++k) host.labels[LabelKey(k)] = kDefaultLabels[k];
    }

    TempDir dir;
    FakeTarget host;
    TraceCapture trace;
};

TEST_F(SettingsFileTest, SaveWritesTheWholeFileInOrder) {
    SetAllDefaults();
    host.skipFrames = (8);
    host.port = 1;
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(ReadFileText(Cfg()), DefaultFile(8, 1));

    host.port = 0;  // no port open
    host.skipFrames = (0);
    // This save goes over the first one's file; comparing the whole text shows that old values are
    // replaced and not added to.
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(ReadFileText(Cfg()), DefaultFile(0, 0));
}

TEST_F(SettingsFileTest, RoundTripOfEveryLabelTheEditorAccepts) {
    host.labels[1201] = std::string(kMaxSettingChars, 'L');
    // 127 letters and one two-byte letter make 128 characters but 129 bytes, so the limit has to
    // count characters, not bytes.
    host.labels[1202] = std::string(kMaxSettingChars - 1, 'M') + "\xC3\xA9";  // 128 characters
    host.labels[1203] = "Caf\xC3\xA9 \xE2\x82\xAC; #not a comment = fine";
    // A key present with no text must come back empty; only a missing key takes the default.
    host.labels[1204] = "";
    host.labels[1245] = std::string(kMaxSettingChars, 'Z');
    host.port = 3;
    host.skipFrames = (40);
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);

    FakeTarget loaded;
    ASSERT_EQ(LoadSettings(loaded, Cfg().c_str()), 1);
    EXPECT_EQ(loaded.labels, host.labels);
    // The braces make a list holding the single element 40, so this demands exactly one call, with
    // 40.
    EXPECT_EQ(loaded.skipFramesCalls, std::vector<unsigned>{40});
    EXPECT_EQ(loaded.openPortCalls, std::vector<int>{3});
    EXPECT_EQ(loaded.skipFrames, 40);
}

struct LabelCase {
    const char* name;
    std::string label;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages, so it has to stay in the namespace of its type.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelTable : public SettingsFileTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTable, ReadsBackExactly) {
    // The same text goes under each key, so the case is tried on the first and last lines of the
    // section as well as between them.
    for (int k = 0; k < kLabelCount; ++k) host.labels[LabelKey(k)] = GetParam().label;
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    FakeTarget loaded;
    ASSERT_EQ(LoadSettings(loaded, Cfg().c_str()), 1) << ReadFileText(Cfg());
    EXPECT_EQ(loaded.labels, host.labels) << ReadFileText(Cfg());
}

// Texts that an INI reader might trim, unquote or take for syntax. Chars128Quoted is a blank, 126
// letters and a blank: 128 characters that need quotes in the file, making 130 there, so the
// length limit must not count the added quotes. The names become parts of test names and must be
// unique, without blanks or punctuation.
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
                      LabelCase{"Chars128", std::string(kMaxSettingChars, 'L')},
                      LabelCase{"Chars128Quoted",
                                " " + std::string(kMaxSettingChars - 2, 'Q') + " "},
                      LabelCase{"Chars128QuotedNonAscii",
                                "'" + std::string(kMaxSettingChars - 3, 'L') + "\xC3\xA9'"}),
    [](const auto& p) { return std::string(p.param.name); });

// A leading blank or a matching pair of quotes gets wrapped in double quotes, while a lone leading
// quote goes out as it is. The search text spans neighbouring lines, so it also checks the key
// order and that the template text of 1204 stays unquoted.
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
    // 1201 is one character over the limit and 1203 far over it, with a good label between them: a
    // load that stopped at the first failure would miss 1202.
    WriteFileText(Cfg(), "[VUV.labels]\n1201=" + std::string(kMaxSettingChars + 1, 'x') +
                             "\n1202=Fine\n1203=" + std::string(1000, 'y') + "\n");
    // Cleared first, because successful calls need not reset errno and an old value could pass for
    // the load's own.
    errno = 0;
    EXPECT_EQ(LoadSettings(host, Cfg().c_str()), 0);
    EXPECT_EQ(errno, EOVERFLOW);
    // An over-long label is neither cut short nor replaced by its default: the target keeps the
    // text it had.
    EXPECT_EQ(host.labels[1201], TemplateLabel(1201));
    EXPECT_EQ(host.labels[1202], "Fine");
    EXPECT_EQ(host.labels[1203], TemplateLabel(1203));
    EXPECT_EQ(host.labels[1204], kDefaultLabels[3]);
    // The rest is still applied: rate and default port.
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_EQ(host.openPortCalls, std::vector<int>{1});
}

TEST_F(SettingsFileTest, MissingLabelsTakeTheirDefaults) {
    // The second 1202 stands in another section, so a lookup that ignored section bounds would
    // pick up the wrong text.
    WriteFileText(Cfg(), "[VUV.labels]\r\n1201=Mine\r\n1245=Last\r\n[Other]\r\n1202=Not mine\r\n");
    ASSERT_EQ(LoadSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(host.labels[1201], "Mine");
    EXPECT_EQ(host.labels[1245], "Last");
    // Key 1201 has index 0, so 1202 maps to entry 1 and 1244 to entry 43; the file itself supplied
    // 1201 and 1245.
    for (int id = 1202; id < 1245; ++id) EXPECT_EQ(host.labels[id], kDefaultLabels[id - 1201]);
}

struct PortCase {
    const char* name;
    std::string file;
    // The OpenPort calls expected, in order; an empty list means that the load leaves the open
    // port alone.
    std::vector<int> openPorts;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortTable : public SettingsFileTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortTable, OpensThePortTheFileNames) {
    host.port = 2;  // COM2 open before the load
    WriteFileText(Cfg(), GetParam().file);
    EXPECT_EQ(LoadSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(host.openPortCalls, GetParam().openPorts);
}

// Numbers follow C's prefixes: 0x2 is 2 and 010 is octal 8. Reading stops at the first character
// that doesn't fit, so " 12abc" gives 12, and 99999999999 is held at the largest int. Zero,
// negative numbers and plain text open nothing, whereas a missing key falls back to port 1.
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

// The load hands over the parsed number unchanged and the target applies the rate rule, hence two
// expectations: 41 is passed as 41 but ends as setting 8.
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
    EXPECT_EQ(host.skipFrames, GetParam().setting);
}

// "-1" wraps round to 4294967295 when passed as unsigned, and the rate rule turns that into 8.
// "abc" parses as 0, which is a valid setting, so it does not fall back to the default 8.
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
    // Set beforehand because the fake starts with false; a load that cleared the flag would
    // otherwise go unnoticed.
    host.labelsModified = true;
    EXPECT_EQ(LoadSettings(host, nullptr), 1);
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(host.labels[LabelKey(k)], kDefaultLabels[k]);
    EXPECT_EQ(host.skipFramesCalls, std::vector<unsigned>{8});
    EXPECT_TRUE(host.openPortCalls.empty());
    EXPECT_TRUE(host.labelsModified);
}

TEST_F(SettingsFileTest, SavingKeepsOtherSections) {
    // The file uses bare LF and lacks two sections. The save must change Port in place, leave Baud
    // and the comment alone, append [Display] and then the labels, and keep to LF for the new
    // lines.
    WriteFileText(Cfg(), "; mine\n[Mine]\nkeep=this\n[Comm]\nPort=4\nBaud=19200\n");
    host.port = 2;
    host.skipFrames = (8);
    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    const std::string saved = ReadFileText(Cfg());
    // With start position 0, rfind can match only at the beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(saved.rfind("; mine\n[Mine]\nkeep=this\n[Comm]\nPort=2\nBaud=19200\n[Display]\n"
                          "SkipFrames=8\n[VUV.labels]\n1201=",
                          0),
              0u)
        << saved;
}

TEST_F(SettingsFileTest, SaveAttemptsEveryWriteAndReportsFailure) {
    // The parent folder does not exist, so the file cannot be created there and the save must
    // report ENOENT.
    const std::string path = dir.File("missing/orvane.cfg");
    errno = 0;
    EXPECT_EQ(SaveSettings(host, path.c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
}

// What a file must be to count as a settings file: text holding at least one of its
// sections. Anything else is refused whole, so nothing is reset in silence.
TEST_F(SettingsFileTest, AFileThatIsNoSettingsFileIsRefusedAndChangesNothing) {
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 7919 % 251);
    const std::string capture = std::string("\xD4\xC3\xB2\xA1\x02\x00\x04\x00", 8) +
                                std::string(16, '\0') + "[Comm]\nPort=3\n";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"random bytes", random, false},
        {"a capture renamed .cfg", capture, false},
        {"another program's INI", "[Window]\nWidth=3\n", false},
        {"an empty file", "", false},
        {"ours, among other things", "junk line\n[Other]\nx=1\n[vuv.LABELS]\n1201=Mine\n", true},
        {"ours, after a byte-order mark", "\xEF\xBB\xBF[VUV.labels]\r\n1201=Mine\r\n", true},
    };
    for (const Case& c : cases) {
        FakeTarget target;
        target.port = 2;
        WriteFileText(Cfg(), c.text);
        std::string problems;
        errno = 0;
        EXPECT_EQ(LoadSettings(target, Cfg().c_str(), &problems), c.loads ? 1 : 0) << c.name;
        if (c.loads) {
            EXPECT_EQ(target.labels[1201], "Mine") << c.name;
            continue;
        }
        EXPECT_EQ(problems,
                  "It is not a settings file: it holds none of the sections [Display], [Comm] "
                  "and [VUV.labels]. Nothing was changed.")
            << c.name;
        EXPECT_EQ(target.labels[1201], TemplateLabel(1201)) << c.name;
        EXPECT_TRUE(target.skipFramesCalls.empty()) << c.name;
        EXPECT_TRUE(target.openPortCalls.empty()) << c.name;
    }
}

// The values tried up to 40 stand as they are; those above it become 8, except 32784, which
// becomes 0.
TEST(DisplayRate, ValueRule) {
    struct Case {
        unsigned value;
        int setting;
    } cases[] = {{32783, 8}, {32784, 0}, {0, 0},  {1, 1},           {8, 8},
                 {40, 40},   {41, 8},    {99, 8}, {4294967295u, 8}, {32785, 8}};
    for (const auto& c : cases) EXPECT_EQ(DisplayRateSetting(c.value), c.setting) << c.value;
}

TEST(SettingsStoreTest, EmptyPathReadsDefaultsAndCannotWrite) {
    TraceCapture trace;
    ScriptedBoxes boxes(kNoBox, {BoxAnswer::kReject});
    SettingsStore store;
    std::string out;
    EXPECT_EQ(store.Get("S", "k", out, "dflt"), 1);
    EXPECT_EQ(out, "dflt");
    int value = 5;
    EXPECT_EQ(store.GetInt("S", "k", value, "0x10"), 1);
    EXPECT_EQ(value, 16);
    // A write needs a file: the assertion reports it, the write fails.
    EXPECT_EQ(store.Set("S", "k", "v"), 0);
    EXPECT_NE(trace.Text().find("\"!m_path.empty()\" is false"), std::string::npos);
    g_assertsDisabled.store(0);
}

TEST(SettingsStoreTest, FailedIntReadLeavesTheValue) {
    TempDir dir;
    const std::string path = dir.File("t.cfg");
    // 300 digits are too long to be read as a value at all, so k fails; m is short enough to read
    // and is merely held at the smallest int.
    WriteFileText(path, "[S]\nk=" + std::string(300, '1') + "\nm=-99999999999\n");
    SettingsStore store(path.c_str());
    int value = 42;
    EXPECT_EQ(store.GetInt("S", "k", value, "0"), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(store.GetInt("S", "m", value, "0"), 1);
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int
    // literal.
    EXPECT_EQ(value, -2147483647 - 1);
}

}  // namespace
