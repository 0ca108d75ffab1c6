// The settings file's INI reader and writer against files on disk.
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "tests/settings/settings_fakes.h"

namespace {

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* defaultValue;
    uint32_t size;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class IniReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTable, ReadsAsTheWindowsReaderDoes) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("test.ini");
    WriteFileText(path, c.file);
    std::vector<char> buf(c.size + 1, '#');
    const uint32_t n =
        ReadIniValue(c.section, c.key, c.defaultValue, buf.data(), c.size, path.c_str());
    EXPECT_EQ(std::string(buf.data()), c.expected);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
}

const std::string k125 = Repeat('a', 125);
const std::string k126 = Repeat('b', 126);
const std::string k127 = Repeat('c', 127);
const std::string k128 = Repeat('d', 128);

INSTANTIATE_TEST_SUITE_P(
    Files, IniReadTable,
    ::testing::Values(
        ReadCase{"Crlf", "[App]\r\nkey=value\r\n", "App", "key", "def", 64, "value"},
        ReadCase{"Lf", "[App]\nkey=value\n", "App", "key", "def", 64, "value"},
        ReadCase{"NoFinalLineEnd", "[App]\nkey=value", "App", "key", "def", 64, "value"},
        ReadCase{"CaseOfNames", "[aPP]\nKeY=v\n", "App", "kEy", "def", 64, "v"},
        ReadCase{"BlanksAroundKeyAndValue", "[A]\n \t key \t=   two  words \t\n", "A", "key", "",
                 64, "two  words"},
        ReadCase{"BlanksInsideBrackets", "[ section1 ]\nk=1\n", "section1", "k", "", 64, "1"},
        ReadCase{"DoubleQuotes", "[A]\nk=\"quoted\"\n", "A", "k", "", 64, "quoted"},
        ReadCase{"SingleQuotes", "[A]\nk='quoted'\n", "A", "k", "", 64, "quoted"},
        ReadCase{"QuotedBlanksKept", "[A]\nk =  \" in \"  \n", "A", "k", "", 64, " in "},
        ReadCase{"OnlyOnePairRemoved", "[A]\nk=\"\"x\"\"\n", "A", "k", "", 64, "\"x\""},
        ReadCase{"MismatchedQuotesKept", "[A]\nk=\"x'\n", "A", "k", "", 64, "\"x'"},
        ReadCase{"LoneQuoteKept", "[A]\nk=\"x\n", "A", "k", "", 64, "\"x"},
        ReadCase{"EmptyValueIsAValue", "[A]\nk=\n", "A", "k", "def", 64, ""},
        ReadCase{"EqualsInValue", "[A]\nk=a=b\n", "A", "k", "", 64, "a=b"},
        ReadCase{"MissingKey", "[A]\nother=1\n", "A", "k", "def", 64, "def"},
        ReadCase{"MissingSection", "[B]\nk=1\n", "A", "k", "def", 64, "def"},
        ReadCase{"KeyOfAnotherSection", "[A]\nx=1\n[B]\nk=2\n", "A", "k", "def", 64, "def"},
        ReadCase{"KeyBeforeAnySection", "k=1\n[A]\n", "A", "k", "def", 64, "def"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[A]\nk\n", "A", "k", "def", 64, "def"},
        ReadCase{"DefaultLosesTrailingBlanks", "", "A", "k", "default  \t", 64, "default"},
        ReadCase{"DefaultKeepsLeadingBlanks", "", "A", "k", "  d", 64, "  d"},
        ReadCase{"CommentLine", "[A]\n;k=1\n  ; k=2\nk=3\n", "A", "k", "", 64, "3"},
        ReadCase{"NoCommentAfterValue", "[A]\na=diet ;x\n", "A", "a", "", 64, "diet ;x"},
        ReadCase{"HashIsNoComment", "[A]\n#k=1\n", "A", "#k", "", 64, "1"},
        ReadCase{"FirstDuplicateKey", "[A]\nk=1\nk=2\n", "A", "k", "", 64, "1"},
        ReadCase{"FirstDuplicateSection", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", "def", 64, "def"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "", 64, "1"},
        ReadCase{"CutAtSizeMinusOne", "[A]\nk=val1\n", "A", "k", "", 4, "val"},
        ReadCase{"SizeOne", "[A]\nk=val1\n", "A", "k", "", 1, ""},
        ReadCase{"DefaultIsCutToo", "", "A", "k", "default", 4, "def"},
        ReadCase{"Value125", "[A]\nk=" + k125 + "\n", "A", "k", "", 128, k125},
        ReadCase{"Value126", "[A]\nk=" + k126 + "\n", "A", "k", "", 128, k126},
        ReadCase{"Value127", "[A]\nk=" + k127 + "\n", "A", "k", "", 128, k127},
        ReadCase{"Value128IsCut", "[A]\nk=" + k128 + "\n", "A", "k", "", 128, Repeat('d', 127)},
        ReadCase{"Utf8Kept", "[A]\nk=Caf\xC3\xA9\n", "A", "k", "", 64, "Caf\xC3\xA9"},
        ReadCase{"CutNeverSplitsACharacter", "[A]\nk=\xC3\xA9\xC3\xA9\n", "A", "k", "", 4,
                 "\xC3\xA9"},
        ReadCase{"Windows1252Line", "[A]\nk=Caf\xE9 \x80 \x93x\x94\n", "A", "k", "", 64,
                 "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        ReadCase{"Windows1252Names",
                 "[Gr\xFC\xDF"
                 "e]\nSch\xF6n=1\n",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e",
                 "Sch\xC3\xB6n", "", 64, "1"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniRead, NoFileGivesTheDefault) {
    TempDir dir;
    char buf[32];
    EXPECT_EQ(ReadIniValue("A", "k", "def ", buf, sizeof buf, ""), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(ReadIniValue("A", "k", "def", buf, sizeof buf, nullptr), 3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(ReadIniValue("A", "k", "def", buf, sizeof buf, dir.File("missing.ini").c_str()), 3u);
    EXPECT_STREQ(buf, "def");
    // A folder where the file should be reads like a missing file.
    EXPECT_EQ(ReadIniValue("A", "k", "def", buf, sizeof buf, dir.path().c_str()), 3u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(IniRead, FifoDoesNotHang) {
    TempDir dir;
    const std::string path = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    char buf[32];
    EXPECT_EQ(ReadIniValue("A", "k", "def", buf, sizeof buf, path.c_str()), 3u);
}

// Writing: every expected file is given whole, so a stray byte anywhere shows.
struct WriteCase {
    const char* name;
    std::string before;  // "<none>" for no file
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTable, RewritesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("test.ini");
    if (c.before != "<none>") WriteFileText(path, c.before);
    ASSERT_NE(WriteIniValue(c.section, c.key, c.value, path.c_str()), 0);
    EXPECT_EQ(ReadFileText(path), c.after);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.ini"}) << "temporary file left";
}

const std::string kBusyFile =
    "; settings\r\n"
    "[Other]\r\n"
    "  Unknown = 'kept as is'  \r\n"
    "Caf\xE9=1252 bytes\r\n"
    "\r\n"
    "[Display]\r\n"
    "SkipFrames=8\r\n"
    "Extra=1\r\n"
    "\r\n"
    "; trailing comment\r\n"
    "[Comm]\r\n"
    "Port=1";

INSTANTIATE_TEST_SUITE_P(
    Files, IniWriteTable,
    ::testing::Values(
        WriteCase{"NewFile", "<none>", "App", "key", "value", "[App]\r\nkey=value\r\n"},
        WriteCase{"EmptyFile", "", "App", "key", "value", "[App]\r\nkey=value\r\n"},
        WriteCase{"SecondKey", "[App]\r\nkey=value\r\n", "App", "k2", "v2",
                  "[App]\r\nkey=value\r\nk2=v2\r\n"},
        WriteCase{"NewSectionAtEnd", "[A]\r\nx=1\r\n", "B", "y", "2",
                  "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        WriteCase{"LfFileStaysLf", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
        WriteCase{"NoFinalLineEnd", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        WriteCase{"HeaderOnly", "[A]", "A", "y", "2", "[A]\r\ny=2\r\n"},
        WriteCase{"ReplaceInPlace", kBusyFile, "display", "skipframes", "0",
                  "; settings\r\n[Other]\r\n  Unknown = 'kept as is'  \r\nCaf\xE9=1252 bytes\r\n"
                  "\r\n[Display]\r\nSkipFrames=0\r\nExtra=1\r\n\r\n; trailing comment\r\n"
                  "[Comm]\r\nPort=1"},
        WriteCase{"ReplaceLastLine", kBusyFile, "Comm", "Port", "3",
                  "; settings\r\n[Other]\r\n  Unknown = 'kept as is'  \r\nCaf\xE9=1252 bytes\r\n"
                  "\r\n[Display]\r\nSkipFrames=8\r\nExtra=1\r\n\r\n; trailing comment\r\n"
                  "[Comm]\r\nPort=3"},
        WriteCase{"AddAfterLastKeyOfSection", kBusyFile, "Display", "New", "x",
                  "; settings\r\n[Other]\r\n  Unknown = 'kept as is'  \r\nCaf\xE9=1252 bytes\r\n"
                  "\r\n[Display]\r\nSkipFrames=8\r\nExtra=1\r\nNew=x\r\n\r\n; trailing comment\r\n"
                  "[Comm]\r\nPort=1"},
        WriteCase{"FirstDuplicateUpdated", "[A]\nk=1\nk=2\n[A]\nk=3\n", "A", "k", "9",
                  "[A]\nk=9\nk=2\n[A]\nk=3\n"},
        WriteCase{"KeySpellingKept", "[a]\n  KEY = old\n", "A", "key", "new", "[a]\n  KEY =new\n"},
        WriteCase{"Windows1252LineBecomesUtf8", "[A]\nCaf\xE9=old\n", "A", "Caf\xC3\xA9",
                  "\xE2\x82\xAC", "[A]\nCaf\xC3\xA9=\xE2\x82\xAC\n"},
        WriteCase{"LineBreaksInValueBecomeSpaces", "[A]\r\nk=1\r\n", "A", "k",
                  "one\r\ntwo\nthree\r[Evil]\r\ninjected=1",
                  "[A]\r\nk=one two three [Evil] injected=1\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Many values set at once give the file that as many single writes would.
TEST(IniWrite, ManyValuesAtOnceAsOneByOne) {
    const std::vector<IniValue> values = {
        {"Display", "SkipFrames", "0"},  // replaced in place
        {"display", "NEW", "1"},         // added after the section's last key
        {"Display", "new", "2"},         // the key just added, under another spelling
        {"Fresh", "a", "3"},             // a new section at the end
        {"Later", "b", "4"},             // and another after it
        {"fresh", "c", "5"},             // added to the first new section, before [Later]
        {" Fresh ", "d", "6"},           // a name the reader never finds: a section of its own
        {"Comm", " Port ", "7"},         // the same: a key of its own
        {"Comm", "Port", "8"},
        {"Other", "Caf\xC3\xA9", "9"},  // the Windows-1252 line, rewritten as UTF-8
        {"", "", "10"},                 // a key line before any section
    };
    for (const std::string& file :
         {kBusyFile, std::string(), std::string("[A]"), std::string("k=1"),
          std::string("\xEF\xBB\xBF[Display]\nSkipFrames=8"),
          std::string("[Comm]\nPort=1\n[Comm]\nPort=2\n[Display]\n; c\n"),
          // A last line cut after its CR, then given a value and lines after it.
          std::string("[\n=old\r"), std::string("[Comm]\nPort=1\r")}) {
        std::string oneByOne = file;
        for (const IniValue& v : values) {
            oneByOne = IniWithValue(oneByOne, v.section, v.key, v.value);
        }
        EXPECT_EQ(IniView(file).WithValues(values), oneByOne) << file;
    }
    EXPECT_EQ(IniView(kBusyFile).WithValues(values),
              "; settings\r\n[Other]\r\n  Unknown = 'kept as is'  \r\nCaf\xC3\xA9=9\r\n\r\n"
              "[Display]\r\nSkipFrames=0\r\nExtra=1\r\nNEW=2\r\n\r\n; trailing comment\r\n"
              "[Comm]\r\nPort=8\r\n Port =7\r\n[Fresh]\r\na=3\r\nc=5\r\n[Later]\r\nb=4\r\n"
              "[ Fresh ]\r\nd=6\r\n[]\r\n=10\r\n");
}

TEST(IniWrite, ManyValuesAreAllWrittenOrNone) {
    TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteFileText(path, "[A]\nk=1\n");
    errno = 0;
    EXPECT_EQ(WriteIniValues(path.c_str(), {{"A", "k", "2"}, {"A", "bad=key", "3"}}), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ReadFileText(path), "[A]\nk=1\n");
    ASSERT_NE(WriteIniValues(path.c_str(), {{"A", "k", "2"}, {"B", "j", "x\ny"}}), 0);
    EXPECT_EQ(ReadFileText(path), "[A]\nk=2\n[B]\nj=x y\n");
}

TEST(IniWrite, ValuesReadBackThroughTheReader) {
    TempDir dir;
    const std::string path = dir.File("round.ini");
    const std::string values[] = {"plain",         "a;b", "#x", "=eq", "\xC3\xA9\xE2\x82\xAC",
                                  Repeat('z', 127)};
    for (const std::string& value : values) {
        ASSERT_NE(WriteIniValue("S", "k", value.c_str(), path.c_str()), 0);
        char buf[256];
        ReadIniValue("S", "k", "", buf, sizeof buf, path.c_str());
        EXPECT_EQ(std::string(buf), value);
    }
    char buf[64];
    ASSERT_NE(WriteIniValue("S", "k", "x\r\n[Evil]\r\ninjected=1", path.c_str()), 0);
    ReadIniValue("Evil", "injected", "absent", buf, sizeof buf, path.c_str());
    EXPECT_STREQ(buf, "absent");
}

TEST(IniWrite, RefusesWhatCouldNotBeReadBack) {
    TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteFileText(path, "[A]\nk=1\n");
    struct Bad {
        const char* section;
        const char* key;
        const char* value;
    };
    for (const Bad& bad :
         {Bad{"A]", "k", "v"}, Bad{"A\n", "k", "v"}, Bad{"A", "k=x", "v"}, Bad{"A", "k\r\nj", "v"},
          Bad{"A", "", "v"}, Bad{"A", ";k", "v"}, Bad{"A", "[k", "v"}, Bad{nullptr, "k", "v"},
          Bad{"A", nullptr, "v"}, Bad{"A", "k", nullptr}}) {
        errno = 0;
        EXPECT_EQ(WriteIniValue(bad.section, bad.key, bad.value, path.c_str()), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(ReadFileText(path), "[A]\nk=1\n");
}

TEST(IniWrite, FailuresReportErrno) {
    TempDir dir;
    errno = 0;
    EXPECT_EQ(WriteIniValue("A", "k", "v", ""), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(WriteIniValue("A", "k", "v", nullptr), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(WriteIniValue("A", "k", "v", dir.File("no/such/t.ini").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(WriteIniValue("A", "k", "v", dir.path().c_str()), 0);
    EXPECT_EQ(errno, EISDIR);
}

TEST(IniWrite, PermissionBits) {
    TempDir dir;
    const std::string fresh = dir.File("fresh.ini");
    const mode_t old = ::umask(027);
    ASSERT_NE(WriteIniValue("A", "k", "v", fresh.c_str()), 0);
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0644 minus the umask";

    ASSERT_EQ(::chmod(fresh.c_str(), 0604), 0);
    ASSERT_NE(WriteIniValue("A", "k", "w", fresh.c_str()), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "an existing file keeps its bits";

    if (::geteuid() == 0) {  // only root may hand a file to another owner
        ASSERT_EQ(::chown(fresh.c_str(), 1234, 1234), 0);
        ASSERT_NE(WriteIniValue("A", "k", "x", fresh.c_str()), 0);
        ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1234u);
    }
}

TEST(IniWrite, SymbolicLinkTargetIsReplaced) {
    TempDir dir;
    const std::string target = dir.File("real.ini");
    const std::string link = dir.File("link.ini");
    WriteFileText(target, "[A]\nk=1\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_NE(WriteIniValue("A", "k", "2", link.c_str()), 0);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileText(target), "[A]\nk=2\n");
}

TEST(IniWrite, LinkToAMissingFileCreatesTheTarget) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
    const std::string link = dir.File("link.ini");
    ASSERT_EQ(::symlink("real/new.ini", link.c_str()), 0);  // relative to the link's folder
    ASSERT_NE(WriteIniValue("A", "k", "1", link.c_str()), 0);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileText(dir.File("real/new.ini")), "[A]\r\nk=1\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.ini", "real"}));
}

}  // namespace
