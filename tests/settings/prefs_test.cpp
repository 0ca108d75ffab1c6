// The per-user preference store and the integer preferences on top of it.
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include "settings/preferences.h"
#include "tests/settings/settings_fakes.h"

namespace {

// The key line that entries must follow to count. It ends in CRLF, so the LF cases spell out their
// own header instead.
const std::string kKey = "[HKEY_CURRENT_USER\\Software\\Orvane]\r\n";

// One store text and what a lookup of DontShowWelcomeVersion must find in it. When present is
// false, value is not compared.
struct FindCase {
    const char* name;
    std::string file;
    bool present;
    uint32_t value;
};

// GoogleTest finds this overload by its name and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class PrefsFindTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(PrefsFindTable, OnlyAWellFormedDwordCounts) {
    const FindCase& c = GetParam();
    // A marker that no case stores, so the second check shows that a failed lookup leaves the
    // caller's variable alone.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(PrefsFindDword(c.file, "DontShowWelcomeVersion", value), c.present);
    EXPECT_EQ(value, c.present ? c.value : 0xDEADBEEF);
}

// Accepted are one to eight hex digits in either case, so dword:0000000a gives 10 and dword:2
// gives 2, while nine digits, a sign or trailing text are refused. A hex line ending in a
// backslash runs on into the next line, so an entry there is data, not a value. The first entry of
// a name decides: a text entry hides a valid dword after it. Binary passes its length, 5, because
// the text starts with a NUL that would otherwise end it.
INSTANTIATE_TEST_SUITE_P(
    Stores, PrefsFindTable,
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

TEST(PrefsWrite, NewStoreHasTheExportForm) {
    // An empty store gets the REGEDIT4 line, a blank line and the key before the value. The number
    // is padded to eight lower-case hex digits, so 10 becomes 0000000a.
    EXPECT_EQ(PrefsWithDword("", "DontShowWelcomeVersion", 10),
              "REGEDIT4\r\n\r\n" + kKey + "\"DontShowWelcomeVersion\"=dword:0000000a\r\n");
    EXPECT_EQ(PrefsWithDword("", "Odd\"Name\\", 0xFFFFFFFF),
              "REGEDIT4\r\n\r\n" + kKey + "\"Odd\\\"Name\\\\\"=dword:ffffffff\r\n");
    uint32_t value = 0;
    EXPECT_TRUE(PrefsFindDword(PrefsWithDword("", "Odd\"Name\\", 7), "Odd\"Name\\", value));
    EXPECT_EQ(value, 7u);
}

TEST(PrefsWrite, KeepsWhatItDoesNotChange) {
    // The same value name under another key, with a different number: an edit that ignored keys
    // would change this one.
    const std::string other =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"DontShowWelcomeVersion\"=dword:5\n";
    const std::string ours =
        "[HKEY_CURRENT_USER\\Software\\Orvane]\n"
        "; a comment\n"
        "\"Text\"=\"t\"\n"
        "\"Bytes\"=hex:01,02,\\\n"
        "  03,04\n";
    // Starts with the blank line that separates the keys, so the checks also show that a new value
    // goes in above that line.
    const std::string tail = "\n[HKEY_CURRENT_USER\\Software\\Later]\n\"X\"=dword:00000001\n";

    // A new value goes after the last value of our key; LF stays LF.
    const std::string added = PrefsWithDword(other + ours + tail, "DontShowWelcomeVersion", 2);
    // The added line ends in LF because this store uses LF, unlike the CRLF of a new store. It
    // also lands after the continuation line of "Bytes", not between its two halves.
    EXPECT_EQ(added, other + ours + "\"DontShowWelcomeVersion\"=dword:00000002\n" + tail);

    // An existing one, well-formed or not, is replaced where it stands.
    const std::string malformed = ours + "\"DontShowWelcomeVersion\"=hex:02,\\\n  00\n";
    // The old entry spans two lines and both are replaced; a leftover "  00" line would be stray
    // text. The name is matched without regard to case, and the spelling already in the file
    // stays.
    EXPECT_EQ(PrefsWithDword(other + malformed + tail, "dontshowwelcomeversion", 1),
              other + ours + "\"DontShowWelcomeVersion\"=dword:00000001\n" + tail);

    // A hex value cut off by the end of the file is fenced off by a blank line.
    const std::string dangling = "[HKEY_CURRENT_USER\\Software\\Orvane]\n\"B\"=hex:01,\\";
    const std::string fenced = PrefsWithDword(dangling, "A", 4);
    // The first newline ends the cut-off line and the second makes the blank line its backslash
    // continues into. Without that blank line the new entry would be read as part of the hex
    // value, as in the InsideHexContinuation case, and the lookup below would fail.
    EXPECT_EQ(fenced, dangling + "\n\n\"A\"=dword:00000004\n");
    uint32_t value = 0;
    EXPECT_TRUE(PrefsFindDword(fenced, "A", value));

    // A store without our key gets it appended.
    EXPECT_EQ(PrefsWithDword(other, "A", 3),
              other + "\n[HKEY_CURRENT_USER\\Software\\Orvane]\n\"A\"=dword:00000003\n");
}

// The text must be closed by an unescaped quote with nothing but blanks after it. Escapes are
// undone on reading, and an empty text counts as present, unlike a value of another type.
TEST(PrefsText, OnlyAWellFormedTextCounts) {
    struct Case {
        std::string data;  // after "Plots"=
        bool present;
        std::string text;
    };
    const Case cases[] = {
        {"\"signals=32,40\"", true, "signals=32,40"},
        {"\"\"", true, ""},
        {"\"a \\\"b\\\" c:\\\\d\"", true, "a \"b\" c:\\d"},
        {"  \"spaced\"  ", true, "spaced"},
        {"\"open", false, ""},
        {"\"x\" y", false, ""},
        {"dword:00000002", false, ""},
        {"hex:41,00", false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        // The store says "Plots" and the lookup says "plots", so each case also relies on names
        // ignoring case.
        EXPECT_EQ(PrefsFindText(kKey + "\"Plots\"=" + c.data + "\r\n", "plots", text), c.present)
            << c.data;
        EXPECT_EQ(text, c.present ? c.text : "unchanged") << c.data;
    }
    uint32_t value = 0;
    // Types are not converted: a text of "2" is no dword, just as a dword is no text in the cases
    // above.
    EXPECT_FALSE(PrefsFindDword(kKey + "\"Plots\"=\"2\"\r\n", "Plots", value));
}

TEST(PrefsText, WritesAndReplacesInTheExportForm) {
    EXPECT_EQ(PrefsWithText("", "Plots", "a\"b\\c"),
              "REGEDIT4\r\n\r\n" + kKey + "\"Plots\"=\"a\\\"b\\\\c\"\r\n");
    const std::string store = "REGEDIT4\r\n\r\n" + kKey +
                              "\"DontShowWelcomeVersion\"=dword:00000002\r\n\"Plots\"=\"old\"\r\n";
    // The new text takes the old one's place and the dword before it stays byte for byte.
    const std::string replaced = PrefsWithText(store, "Plots", "new");
    EXPECT_EQ(replaced, "REGEDIT4\r\n\r\n" + kKey +
                            "\"DontShowWelcomeVersion\"=dword:00000002\r\n\"Plots\"=\"new\"\r\n");
    // Each text must come back unchanged: the empty one, one with quotes that ends in a backslash,
    // which unescaped would swallow the closing quote, and one with UTF-8 bytes outside ASCII.
    for (const char* text : {"", "x", "\"quoted\" \\ back\\", "\xC3\xA9t\xC3\xA9"}) {
        std::string read;
        EXPECT_TRUE(PrefsFindText(PrefsWithText(store, "Plots", text), "Plots", read)) << text;
        EXPECT_EQ(read, text);
    }
}

// Store files under a temporary XDG_CONFIG_HOME.
class PrefsFileTest : public ::testing::Test {
  protected:
    // Runs before each test, so the store is always looked up inside the temporary folder and
    // never in the real user's configuration. The old value is copied because setenv may
    // invalidate getenv's pointer.
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (m_hadOld) m_old = old;
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    }
    // An XDG_CONFIG_HOME that was unset is removed again rather than left empty.
    void TearDown() override {
        if (m_hadOld) {
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    // Only a path: the fixture does not create this folder, so tests can check who does, or put
    // something else there.
    std::string config() const { return m_dir.File("config"); }
    std::string store() const { return config() + "/orvane/registry.reg"; }

    TempDir m_dir;

  private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(PrefsFileTest, PathFollowsXdgConfigHome) {
    EXPECT_EQ(PrefsFilePath(), store());
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME. With HOME unset or empty there is
    // no expected path to build, so that check is left out.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home) {
        EXPECT_EQ(PrefsFilePath(), std::string(home) + "/.config/orvane/registry.reg");
    }
}

TEST_F(PrefsFileTest, ReadOfAMissingStoreCreatesNothing) {
    int value = 7;
    EXPECT_EQ(ReadIntPreference("DontShowWelcomeVersion", &value), 0);
    EXPECT_EQ(value, 7);
    // Checks the top folder, so a read that made even an empty directory would fail here.
    EXPECT_FALSE(FileExists(config()));
}

TEST_F(PrefsFileTest, WriteCreatesPrivateFolderAndFile) {
    EXPECT_EQ(WriteIntPreference("DontShowWelcomeVersion", 2), 1);
    struct stat st;
    ASSERT_EQ(::stat((config() + "/orvane").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: owner only for
    // the folder and for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileText(store()),
              "REGEDIT4\r\n\r\n" + kKey + "\"DontShowWelcomeVersion\"=dword:00000002\r\n");

    int value = 0;
    EXPECT_EQ(ReadIntPreference("DontShowWelcomeVersion", &value), 1);
    EXPECT_EQ(value, 2);
}

TEST_F(PrefsFileTest, SignedValuesRoundTrip) {
    // Stored dwords are unsigned, so negative numbers must survive the conversion both ways. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    for (int written : {1, 0, -1, 2147483647, -2147483647 - 1}) {
        ASSERT_EQ(WriteIntPreference("V", written), 1);
        // Not one of the written numbers, so a read that stores nothing cannot pass by chance.
        int read = 12345;
        EXPECT_EQ(ReadIntPreference("V", &read), 1);
        EXPECT_EQ(read, written);
    }
    EXPECT_EQ(WriteIntPreference("Other", 5), 1);
    int read = 0;
    EXPECT_EQ(ReadIntPreference("V", &read), 1) << "a second value keeps the first";
    // The loop overwrote "V" each time, so its last number is the one that must still be there
    // after "Other" was added.
    EXPECT_EQ(read, -2147483647 - 1);
}

TEST_F(PrefsFileTest, WrongTypeReadsAsAbsent) {
    // mkdir makes one level at a time, so the parent has to come first.
    ASSERT_EQ(::mkdir(config().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((config() + "/orvane").c_str(), 0700), 0);
    WriteFileText(store(), "REGEDIT4\r\n\r\n" + kKey + "\"DontShowWelcomeVersion\"=\"2\"\r\n");
    int value = 9;
    EXPECT_EQ(ReadIntPreference("DontShowWelcomeVersion", &value), 0);
    EXPECT_EQ(value, 9);
}

TEST_F(PrefsFileTest, FailedWriteIsReportedAndChangesNothing) {
    // A regular file stands where the folder should be, so the store's folder cannot be made. This
    // fails for root too, which permission bits would not ensure.
    WriteFileText(config(), "not a folder");
    EXPECT_EQ(WriteIntPreference("DontShowWelcomeVersion", 2), 0);
    EXPECT_EQ(ReadFileText(config()), "not a folder");
}

TEST_F(PrefsFileTest, TextValuesRoundTripBesideDwords) {
    // Both kinds of value share one file, so the text write must keep the dword written before it.
    ASSERT_EQ(PrefsSetDword("DontShowWelcomeVersion", 2), 1);
    ASSERT_EQ(PrefsSetText("Plots", "signals=32"), 1);
    std::string text;
    EXPECT_EQ(PrefsGetText("Plots", &text), 1);
    EXPECT_EQ(text, "signals=32");
    uint32_t value = 0;
    EXPECT_EQ(PrefsGetDword("DontShowWelcomeVersion", &value), 1);
    EXPECT_EQ(value, 2u);

    // Taken before the refused write, to show that the store stays the same byte for byte.
    const std::string before = ReadFileText(store());
    errno = 0;
    // Entries are read line by line, so a text with a line break is refused with EINVAL instead of
    // being written, and the earlier "Plots" stays.
    EXPECT_EQ(PrefsSetText("Plots", "two\nlines"), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ReadFileText(store()), before);
}

}  // namespace
