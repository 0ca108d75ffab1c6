// A failed settings write leaves the old file as it was and no temporary file behind.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "tests/settings/settings_fakes.h"

namespace {

const std::string kOld = "[Comm]\r\nPort=1\r\n";

// Mounts made by a test stay inside this process and vanish with it.
bool EnterPrivateMountNamespace() {
    static const bool entered = ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

void ExpectOldFileOnly(const TempDir& dir, const std::string& path) {
    EXPECT_EQ(ReadFileText(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"});
}

// A file-size limit makes the new file's write come up short, for root too.
// Runs `writer(k)` for k = 0 and 1 in two child processes released at the same moment, each
// ending with the status `writer` returns (2: it was never released); both must end with 0.
void RunTwoWriters(const std::function<int(int)>& writer) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            ::close(go[1]);
            char byte;
            if (::read(go[0], &byte, 1) != 0) ::_exit(2);
            ::_exit(writer(k));
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

class SmallFileSizeLimit {
  public:
    SmallFileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
        struct rlimit small = m_saved;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    SmallFileSizeLimit(const SmallFileSizeLimit&) = delete;
    SmallFileSizeLimit& operator=(const SmallFileSizeLimit&) = delete;

  private:
    struct rlimit m_saved = {};
    struct sigaction m_previous = {};
};

TEST(AtomicWrite, ReadOnlyFolder) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const bool bitsStopWrites = ::access(dir.path().c_str(), W_OK) != 0;
    bool mounted = false;
    if (!bitsStopWrites) {
        // Root ignores permission bits, but not a read-only mount.
        mounted = EnterPrivateMountNamespace() &&
                  ::mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted && ::mount(nullptr, dir.path().c_str(), nullptr,
                               MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::umount(dir.path().c_str());
            mounted = false;
        }
        if (!mounted) {
            ::chmod(dir.path().c_str(), 0700);
            GTEST_SKIP() << "permission bits do not stop this user's writes and no read-only "
                            "mount could be made";
        }
    }
    errno = 0;
    EXPECT_EQ(WriteIniValue("Comm", "Port", "3", path.c_str()), 0);
    EXPECT_TRUE(errno == EACCES || errno == EROFS) << errno;
    ExpectOldFileOnly(dir, path);
    if (mounted) ::umount(dir.path().c_str());
    ::chmod(dir.path().c_str(), 0700);
}

TEST(AtomicWrite, ReadOnlyFileIsRefused) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    errno = 0;
    EXPECT_EQ(WriteIniValue("Comm", "Port", "3", path.c_str()), 0);
    EXPECT_EQ(errno, EACCES);
    ExpectOldFileOnly(dir, path);
}

TEST(AtomicWrite, ShortWrite) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    int result;
    int error;
    {
        const SmallFileSizeLimit limit;
        errno = 0;
        result = WriteIniValue("VUV.labels", "1201", std::string(200, 'x').c_str(), path.c_str());
        error = errno;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, EFBIG);
    ExpectOldFileOnly(dir, path);
}

TEST(AtomicWrite, FullDisk) {
    TempDir dir;
    if (!EnterPrivateMountNamespace() ||
        ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted (needs CAP_SYS_ADMIN)";
    }
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    // Fill the file system, keeping the filler out of the folder listing below.
    const std::string filler = dir.File("filler");
    {
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
               std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    errno = 0;
    EXPECT_EQ(WriteIniValue("VUV.labels", "1201", std::string(8192, 'x').c_str(), path.c_str()), 0);
    EXPECT_EQ(errno, ENOSPC);
    ::unlink(filler.c_str());
    ExpectOldFileOnly(dir, path);
    ::umount(dir.path().c_str());
}

class NewFileKinds : public ::testing::TestWithParam<NewFileKind> {};

// Another program creates the file between our finding none and putting ours in place.
TEST_P(NewFileKinds, AFileCreatedMeanwhileIsUpdatedNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    std::vector<std::string> seen;
    const auto edit = [&](std::string_view current) {
        seen.emplace_back(current);
        if (seen.size() == 1) WriteFileText(path, "[Other]\r\nk=1\r\n");
        return std::string(current) + "[Mine]\r\nk=2\r\n";
    };
    ASSERT_EQ(UpdateFile(path.c_str(), edit, 0644, GetParam()), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"", "[Other]\r\nk=1\r\n"}));
    EXPECT_EQ(ReadFileText(path), "[Other]\r\nk=1\r\n[Mine]\r\nk=2\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"});
}

TEST_P(NewFileKinds, AFailedWriteLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    const auto big = [](std::string_view) { return std::string(200, 'x'); };
    int replaced, replaceError, created, createError;
    {
        const SmallFileSizeLimit limit;
        replaced = UpdateFile(path.c_str(), big, 0644, GetParam());
        replaceError = errno;
        created = UpdateFile(dir.File("new.cfg").c_str(), big, 0644, GetParam());
        createError = errno;
    }
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(replaceError, EFBIG);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(createError, EFBIG);
    ExpectOldFileOnly(dir, path);
}

// A save killed while it writes the new content (SIGXFSZ's default action, right in the
// write) leaves the old file whole and at most the one known name beside it, which the next
// save takes over; unnamed files leave nothing at all.
TEST_P(NewFileKinds, ASaveKilledHalfWayLeavesOnlyWhatTheNextSaveTakesOver) {
    for (const bool existing : {true, false}) {
        TempDir dir;
        const std::string path = dir.File("orvane.cfg");
        if (existing) WriteFileText(path, kOld);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            struct rlimit small = {64, 64};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::signal(SIGXFSZ, SIG_DFL);
            UpdateFile(
                path.c_str(), [](std::string_view) { return std::string(200, 'x'); }, 0644,
                GetParam());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

        std::vector<std::string> left = {"orvane.cfg"};
        if (!existing) left.clear();
        if (GetParam() == NewFileKind::kNamed) left.insert(left.begin(), ".orvane.cfg.saving");
        EXPECT_EQ(dir.Entries(), left) << existing;
        EXPECT_EQ(ReadFileText(path), existing ? kOld : "") << existing;

        const auto edit = [](std::string_view current) {
            return std::string(current) + "[Mine]\r\nk=2\r\n";
        };
        ASSERT_EQ(UpdateFile(path.c_str(), edit, 0644, GetParam()), 1) << existing;
        EXPECT_EQ(ReadFileText(path), (existing ? kOld : "") + "[Mine]\r\nk=2\r\n");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"}) << existing;
    }
}

// Two programs updating one file that does not exist yet, over and over: the first updates
// race to create it, the rest take turns; no update loses the other's value.
TEST_P(NewFileKinds, TwoProcessesUpdatingOneNewFileLoseNothing) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    constexpr int kUpdates = 150;
    RunTwoWriters([&](int k) {
        const std::string key = "Writer" + std::to_string(k);
        for (int n = 1; n <= kUpdates; ++n) {
            const auto edit = [&](std::string_view current) {
                return IniWithValue(current, "Comm", key, std::to_string(n));
            };
            if (UpdateFile(path.c_str(), edit, 0644, GetParam()) != 1) return 1;
        }
        return 0;
    });
    const std::string file = ReadFileText(path);
    EXPECT_NE(file.find("Writer0=150"), std::string::npos) << file;
    EXPECT_NE(file.find("Writer1=150"), std::string::npos) << file;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewFileKinds,
                         ::testing::Values(NewFileKind::kUnnamedWherePossible, NewFileKind::kNamed),
                         [](const auto& p) {
                             return std::string(p.param == NewFileKind::kNamed ? "Named"
                                                                               : "Unnamed");
                         });

// Two programs each setting a value of their own, over and over: every update reads the
// file the other left, so neither value is ever lost.
TEST(AtomicWrite, TwoProcessesWritingOneValueEachLoseNone) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    constexpr int kWrites = 200;
    RunTwoWriters([&](int k) {
        const std::string key = "Writer" + std::to_string(k);
        for (int n = 1; n <= kWrites; ++n) {
            if (!WriteIniValue("Comm", key.c_str(), std::to_string(n).c_str(), path.c_str())) {
                return 1;
            }
            // Each write finds the value this writer wrote before it.
            char buf[16];
            ReadIniValue("Comm", key.c_str(), "", buf, sizeof buf, path.c_str());
            if (std::string(buf) != std::to_string(n)) return 3;
        }
        return 0;
    });
    const std::string file = ReadFileText(path);
    EXPECT_NE(file.find("\r\nWriter0=200\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nWriter1=200\r\n"), std::string::npos) << file;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"orvane.cfg"});
}

TEST(AtomicWrite, UpdateFileRejectsNonRegularTargets) {
    TempDir dir;
    const auto edit = [](std::string_view) { return std::string("x"); };
    errno = 0;
    EXPECT_EQ(UpdateFile(dir.path().c_str(), edit), 0);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(UpdateFile("", edit), 0);
    EXPECT_EQ(UpdateFile(dir.File("missing/f").c_str(), edit), 0);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
