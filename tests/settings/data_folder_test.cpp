// Where the program keeps its recordings, and the names it gives the ones it makes itself.
#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "tests/settings/settings_fakes.h"

namespace {

// Sets an environment variable for the test's lifetime (unset: null).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // getenv's pointer may go stale once setenv runs, so the old text is copied before Set
        // changes it. m_had tells an unset variable from one set to "".
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(m_had ? m_old.c_str() : nullptr); }

  private:
    void Set(const char* value) {
        if (value != nullptr) {
            ::setenv(m_name, value, 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    // Not copied, so the name must outlive the object; the callers here pass literals.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(DataFolder, FollowsTheBaseDirectoryRules) {
    const ScopedEnv home("HOME", "/home/team");
    {
        const ScopedEnv data("XDG_DATA_HOME", "/data");
        EXPECT_EQ(RecordingsFolder(), "/data/orvane/recordings");
    }
    // A relative, empty or unset XDG_DATA_HOME counts the same: the folder falls back to
    // .local/share under HOME.
    for (const char* ignored : {"relative/data", "", static_cast<const char*>(nullptr)}) {
        const ScopedEnv data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(DataFolder(), "/home/team/.local/share/orvane") << (ignored ? ignored : "unset");
    }
}

TEST(DataFolder, ARecordingIsNamedByItsLocalTimeAndNeverOverAnother) {
    {
        // TZ must change before tzset reads it. The block ends before the last tzset, so the old
        // TZ is back by then.
        const ScopedEnv zone("TZ", "UTC");
        ::tzset();
        TempDir dir;
        // Nanoseconds since the epoch: the seconds times 10^9.
        const int64_t at = int64_t{1798118100} * 1'000'000'000;  // 2026-12-24 13:15:00 UTC
        const std::string first = dir.File("COM1-2026-12-24-131500.pcap");
        EXPECT_EQ(FreeRecordingPath(dir.path(), "COM1", at), first);
        WriteFileText(first, "");
        EXPECT_EQ(FreeRecordingPath(dir.path(), "COM1", at),
                  dir.File("COM1-2026-12-24-131500-2.pcap"));
        // With the plain name this takes 100 names, suffixes 2 to 100, after which the result is
        // empty. Another prefix still gets its plain name.
        for (int n = 2; n <= 100; ++n)
            WriteFileText(dir.File("COM1-2026-12-24-131500-" + std::to_string(n) + ".pcap"), "");
        EXPECT_EQ(FreeRecordingPath(dir.path(), "COM1", at), "");
        EXPECT_EQ(FreeRecordingPath(dir.path(), "orvane", at),
                  dir.File("orvane-2026-12-24-131500.pcap"));
    }
    ::tzset();  // the zone of the test run again
}

}  // namespace
