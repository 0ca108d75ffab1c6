// What keeping every session may remove to stay within its size limit: its own files only,
// oldest first, never the one being written.
#include "session/session_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class PruneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-prune-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A file of `bytes` bytes last written `age` seconds ago.
    std::string Make(const std::string& name, std::size_t bytes, int age) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << std::string(bytes, 'x');
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age);
        std::filesystem::last_write_time(path, when);
        return path;
    }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return ::lstat((folder + "/" + name).c_str(), &st) == 0;
    }

    std::string folder;
};

TEST_F(PruneTest, TheOldestSessionsGoUntilTheRestFitAndNothingElseIsTouched) {
    Make("COM1-2026-12-20-100000.pcap", 400, 400);
    Make("COM1-2026-12-20-100000.pcap.marks", 10, 400);
    Make("COM2-2026-12-21-100000-2.pcap", 300, 300);
    Make("COM1-2026-12-22-100000.pcap", 200, 200);
    const std::string writing = Make("COM1-2026-12-24-100000.pcap", 100, 0);
    // Not its own: the user's recording, one made on an alarm, an odd name, older and larger.
    Make("match-3.pcap", 5000, 900);
    Make("alarm-2026-12-19-100000.pcap", 5000, 900);
    Make("COM1-2026-12-19.pcap", 5000, 900);
    ASSERT_EQ(::symlink((folder + "/match-3.pcap").c_str(),
                        (folder + "/COM9-2026-12-18-100000.pcap").c_str()),
              0);

    // 1000 bytes of sessions against a limit of 250: the three oldest go, the one being
    // written stays, and a link of the right name is never followed.
    const std::vector<std::string> removed = SessionArchive::Prune(folder, 250, writing);
    EXPECT_EQ(removed, (std::vector<std::string>{folder + "/COM1-2026-12-20-100000.pcap",
                                                 folder + "/COM2-2026-12-21-100000-2.pcap",
                                                 folder + "/COM1-2026-12-22-100000.pcap"}));
    EXPECT_FALSE(Exists("COM1-2026-12-20-100000.pcap.marks"));
    for (const char* kept :
         {"COM1-2026-12-24-100000.pcap", "match-3.pcap", "alarm-2026-12-19-100000.pcap",
          "COM1-2026-12-19.pcap", "COM9-2026-12-18-100000.pcap"}) {
        EXPECT_TRUE(Exists(kept)) << kept;
    }
    EXPECT_TRUE(SessionArchive::Prune(folder, 250, writing).empty());
    // Over the limit with only the one being written: it stays.
    EXPECT_TRUE(SessionArchive::Prune(folder, 0, writing).empty());
    EXPECT_TRUE(SessionArchive::Prune(folder + "/missing", 0, "").empty());
}

}  // namespace
