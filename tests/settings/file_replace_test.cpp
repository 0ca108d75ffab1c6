// A failed settings write leaves the old file as it was and no temporary file behind.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/profile.h"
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
    EXPECT_EQ(WritePrivateProfileString("Comm", "Port", "3", path.c_str()), 0);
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
    EXPECT_EQ(WritePrivateProfileString("Comm", "Port", "3", path.c_str()), 0);
    EXPECT_EQ(errno, EACCES);
    ExpectOldFileOnly(dir, path);
}

// A file-size limit makes the temporary file's write come up short, for root too.
TEST(AtomicWrite, ShortWrite) {
    TempDir dir;
    const std::string path = dir.File("orvane.cfg");
    WriteFileText(path, kOld);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    errno = 0;
    const int result = WritePrivateProfileString("VUV.labels", "1201",
                                                 std::string(200, 'x').c_str(), path.c_str());
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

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
    EXPECT_EQ(WritePrivateProfileString("VUV.labels", "1201", std::string(8192, 'x').c_str(),
                                        path.c_str()),
              0);
    EXPECT_EQ(errno, ENOSPC);
    ::unlink(filler.c_str());
    ExpectOldFileOnly(dir, path);
    ::umount(dir.path().c_str());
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
