// What loads and saves do to the settings file as other programs see it: how often the file
// is opened and replaced, and what a save killed at any moment, or two programs saving at
// once, leave in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/default_labels.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_fakes.h"

namespace {

constexpr const char* kForeign = "; kept\r\n[Mine]\r\nkeep = this \r\n";

// What happens to the entries of one folder, as inotify reports it.
class FolderEvents {
  public:
    explicit FolderEvents(const std::string& folder) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) {
            ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO);
        }
    }
    ~FolderEvents() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool ok() const { return m_fd >= 0; }
    // How many events so far, of a kind in `mask`, name `entry`. The kernel queues an event
    // before the call that caused it returns, so none is still on its way.
    int Count(uint32_t mask, const std::string& entry) {
        ReadQueued();
        int count = 0;
        for (const auto& [kind, name] : m_events) count += (kind & mask) != 0 && name == entry;
        return count;
    }
    void Clear() {
        ReadQueued();
        m_events.clear();
    }

  private:
    void ReadQueued() {
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(m_fd, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0) m_events.push_back({e->mask, e->name});
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

    int m_fd = -1;
    std::vector<std::pair<uint32_t, std::string>> m_events;
};

// A dashboard whose labels all say which of two saves wrote them.
FakeTarget LabelledHost(char which) {
    FakeTarget host;
    for (int id = LabelKey(0); id < LabelKey(kLabelCount); ++id) {
        host.labels[id] = std::string(1, which) + " label " + std::to_string(id);
    }
    host.port = which == 'A' ? 1 : 2;
    host.skipFrames = 8;
    return host;
}

class SaveProcessTest : public ::testing::Test {
  protected:
    std::string Cfg() const { return dir.File("orvane.cfg"); }
    // The file that `host` saves over `before` (null: no file).
    std::string SavedOver(FakeTarget& host, const char* before) {
        const std::string scratch = scratchDir.File("orvane.cfg");
        ::unlink(scratch.c_str());
        if (before != nullptr) WriteFileText(scratch, before);
        EXPECT_EQ(SaveSettings(host, scratch.c_str()), 1);
        return ReadFileText(scratch);
    }

    TempDir dir;
    TempDir scratchDir;
};

TEST_F(SaveProcessTest, ALoadReadsTheFileOnceAndASaveReplacesItOnce) {
    FolderEvents events(dir.path());
    ASSERT_TRUE(events.ok());
    FakeTarget host = LabelledHost('A');

    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(events.Count(IN_CREATE | IN_MOVED_TO, "orvane.cfg"), 1) << "a new file";
    events.Clear();

    ASSERT_EQ(SaveSettings(host, Cfg().c_str()), 1);
    EXPECT_EQ(events.Count(IN_OPEN, "orvane.cfg"), 1);
    EXPECT_EQ(events.Count(IN_CREATE | IN_MOVED_TO, "orvane.cfg"), 1) << "an existing file";
    events.Clear();

    FakeTarget loaded;
    ASSERT_EQ(LoadSettings(loaded, Cfg().c_str()), 1);
    EXPECT_EQ(events.Count(IN_OPEN, "orvane.cfg"), 1);
    EXPECT_EQ(loaded.labels, host.labels);
}

// A child that saves the two label sets in turn until it is killed, after writing one byte to
// `ready` once its first save is done.
[[noreturn]] void SaveForever(const std::string& path, int ready) {
    FakeTarget hosts[] = {LabelledHost('B'), LabelledHost('A')};
    for (unsigned n = 0;; ++n) {
        if (!SaveSettings(hosts[n % 2], path.c_str())) ::_exit(1);
        if (n == 0 && ::write(ready, "r", 1) != 1) ::_exit(1);
    }
}

TEST_F(SaveProcessTest, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    FakeTarget a = LabelledHost('A');
    FakeTarget b = LabelledHost('B');
    const std::string oldFile = SavedOver(a, kForeign);
    const std::string newFile = SavedOver(b, oldFile.c_str());
    WriteFileText(Cfg(), oldFile);

    constexpr int kRounds = 300;
    constexpr const char* kStaging = ".orvane.cfg.saving";
    // Kill moments spread over about two saves.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SaveSettings(a, Cfg().c_str()), 1);
    const auto oneSave = std::chrono::steady_clock::now() - start;
    std::mt19937 random(12345);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(2 * oneSave).count());

    int old = 0;
    int staged = 0;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            SaveForever(Cfg(), ready[1]);
        }
        ::close(ready[1]);
        pollfd started{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&started, 1, 10000), 1) << "the child never saved";
        ::close(ready[0]);
        // A random moment, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed a save";

        const std::string left = ReadFileText(Cfg());
        ASSERT_TRUE(left == oldFile || left == newFile) << "round " << round << ":\n" << left;
        old += left == oldFile;
        std::vector<std::string> entries = dir.Entries();
        // The name a replacement needs for its rename is left only by a kill between the link
        // and the rename, two calls in a row; it then holds a whole file.
        if (!entries.empty() && entries[0] == kStaging) {
            ++staged;
            const std::string staging = ReadFileText(dir.File(kStaging));
            ASSERT_TRUE(staging == oldFile || staging == newFile) << staging;
            entries.erase(entries.begin());
        }
        ASSERT_EQ(entries, std::vector<std::string>{"orvane.cfg"}) << "round " << round;
    }
    RecordProperty("KilledBetweenLinkAndRename", staged);
    // The next save takes that name over, whatever it holds.
    WriteFileText(dir.File(kStaging), "x");
    ASSERT_EQ(SaveSettings(a, Cfg().c_str()), 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"});
    EXPECT_EQ(ReadFileText(Cfg()), oldFile);
    // Both outcomes were seen, so the kills did fall inside saves.
    EXPECT_GT(old, 0);
    EXPECT_LT(old, kRounds);
}

struct RaceCase {
    const char* name;
    const char* before;  // null: no file yet
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class SaveRaceTable : public SaveProcessTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(SaveRaceTable, TwoProcessesSavingAtOnceLeaveOneWholeFile) {
    FakeTarget a = LabelledHost('A');
    FakeTarget b = LabelledHost('B');
    const char* before = GetParam().before;
    // Whichever saves last writes all its values over the other's file.
    const std::string aLast = SavedOver(a, SavedOver(b, before).c_str());
    const std::string bLast = SavedOver(b, SavedOver(a, before).c_str());

    for (int round = 0; round < 50; ++round) {
        ::unlink(Cfg().c_str());
        if (before != nullptr) WriteFileText(Cfg(), before);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = ::fork();
            ASSERT_GE(children[k], 0);
            if (children[k] == 0) {
                ::close(go[1]);
                char byte;
                // Both start when the parent closes its end.
                if (::read(go[0], &byte, 1) != 0) ::_exit(2);
                ::_exit(SaveSettings(k == 0 ? a : b, Cfg().c_str()) ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
        }
        const std::string left = ReadFileText(Cfg());
        ASSERT_TRUE(left == aLast || left == bLast) << "round " << round << ":\n" << left;
        ASSERT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"}) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SaveRaceTable,
                         ::testing::Values(RaceCase{"NewFile", nullptr},
                                           RaceCase{"ExistingFile", kForeign}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
