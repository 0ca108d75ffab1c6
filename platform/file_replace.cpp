#include "platform/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Symbolic links followed before giving up with ELOOP, as the kernel does.
constexpr int kMaxLinkHops = 40;
// Each retry means another program replaced the file meanwhile, so this bound is never
// reached by programs that take turns; it only stops a file swapped without the lock.
constexpr int kMaxAttempts = 1000;

// Closes its descriptor at the end of the scope without disturbing the errno of a failure
// being reported.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd < 0) return;
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

void RemoveKeepingErrno(const std::string& path) {
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads to the end of `fd`, straight into `out` for the `expected` size it had. Returns 0 or
// the errno of the failed read.
int ReadAll(int fd, std::string& out, off_t expected) {
    out.resize(expected > 0 ? static_cast<std::size_t>(expected) : 0);
    std::size_t filled = 0;
    for (;;) {
        // One byte beyond the expected size tells a file that grew meanwhile.
        if (filled == out.size()) out.resize(out.size() + 65536);
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return errno;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return 0;
}

int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// umask() can only be read by changing it, which would race with other threads creating
// files; the kernel reports it in the process status instead.
mode_t CurrentUmask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (f == nullptr) return 022;
    char line[128];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(f);
    return static_cast<mode_t>(mask);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name ".<base><suffix>" in `folder`.
std::string HiddenBeside(const std::string& folder, const std::string& base, const char* suffix) {
    std::string path = folder == "/" ? "" : folder;
    path += "/.";
    path += base;
    path += suffix;
    return path;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the file is in place; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

// The hidden file `path` (".<name>.saving"), empty, opened for writing and locked. Where a
// file system has no unnamed files, this one name beside the file is where every update of
// it writes, so an update killed half-way leaves nothing but this name, and the next update
// takes it over: a random name per update would be left behind by every kill, with nothing
// to find it by. The lock, not the lock of the file being replaced, decides whose turn it
// is, because a file's first update has no file to lock yet.
int OpenSavingFile(const std::string& path) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // No symbolic link is followed and no FIFO waited on: anything but a plain file of
        // ours at this name is in the way, and goes.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            if ((error == ELOOP || error == EACCES || error == ENXIO || error == EWOULDBLOCK) &&
                ::unlink(path.c_str()) == 0) {
                continue;
            }
            errno = error;
            return -1;
        }
        Descriptor file(fd);
        int locking;
        while ((locking = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat held;
        if (locking != 0 || ::fstat(fd, &held) != 0) return -1;
        // While we waited, the update before us may have put this file in place, or removed it
        // after a failure: then its lock guards nothing.
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino) {
            continue;
        }
        // A second name (a hard link) would make emptying it change another file too.
        if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
            if (::unlink(path.c_str()) != 0) return -1;
            continue;
        }
        if (::ftruncate(fd, 0) != 0) return -1;
        return file.Release();
    }
    errno = EBUSY;
    return -1;
}

// A file for the new content beside the target: unnamed where the file system allows, so
// that nothing is left behind whatever happens before it is put in place; else the hidden
// ".<name>.saving" (`tempPath`), which every failure path removes.
int OpenNewFile(const std::string& folder, const std::string& base, NewFileKind kind,
                std::string& tempPath) {
    tempPath.clear();
    if (kind == NewFileKind::kUnnamedWherePossible) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // Kernels without O_TMPFILE see a directory opened for writing (EISDIR).
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    }
    tempPath = HiddenBeside(folder, base, ".saving");
    const int named = OpenSavingFile(tempPath);
    if (named < 0) tempPath.clear();
    return named;
}

// Gives the unnamed file `fd` the name `name`; fails with EEXIST when the name is taken.
bool LinkUnnamed(int fd, const std::string& name) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // Without /proc; this form needs CAP_DAC_READ_SEARCH.
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

enum class Placed { kDone, kFailed, kTaken };

// Puts the written file at `target`: a new file only while no file has that name (kTaken
// otherwise), over an existing one by a single rename.
Placed PlaceFile(int fd, const std::string& tempPath, const std::string& target, bool replace) {
    if (tempPath.empty() && !replace) {
        if (LinkUnnamed(fd, target)) return Placed::kDone;
        return errno == EEXIST ? Placed::kTaken : Placed::kFailed;
    }
    std::string named = tempPath;
    if (named.empty()) {
        // A rename needs a name to move. It is the same for every update of this file, and
        // those take turns under the lock, so the one left by an update killed between the
        // link and the rename is found and replaced by the next.
        named = HiddenBeside(FolderOf(target), BaseOf(target), ".saving");
        if (!LinkUnnamed(fd, named) &&
            (errno != EEXIST || ::unlink(named.c_str()) != 0 || !LinkUnnamed(fd, named))) {
            return Placed::kFailed;
        }
    }
    if (replace) {
        if (::rename(named.c_str(), target.c_str()) == 0) return Placed::kDone;
        RemoveKeepingErrno(named);
        return Placed::kFailed;
    }
    if (::renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return Placed::kDone;
    }
    // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(named.c_str(), target.c_str()) == 0) {
        ::unlink(named.c_str());
        return Placed::kDone;
    }
    const Placed result = errno == EEXIST ? Placed::kTaken : Placed::kFailed;
    RemoveKeepingErrno(named);
    return result;
}

// The file being replaced: its status, and the descriptor that holds its lock.
struct OldFile {
    struct stat st;
    Descriptor& locked;
};

// Writes `content` beside `target`, flushes it and puts it there, replacing `old` (null for a
// new file), whose owner the new file keeps where it may. The new file is locked before it
// is in place and the old one let go right after: an update waiting for the old file then
// finds the file at the path still locked, and queues there at once, ahead of this program's
// next update.
Placed WriteBeside(const std::string& target, std::string_view content, mode_t mode, OldFile* old,
                   NewFileKind kind) {
    const std::string folder = FolderOf(target);
    std::string tempPath;
    const Descriptor file(OpenNewFile(folder, BaseOf(target), kind, tempPath));
    if (file.get() < 0) return Placed::kFailed;
    // Root, or a member of the old file's group, may keep it; a refusal only means the new
    // file is ours.
    if (old != nullptr && ::fchown(file.get(), old->st.st_uid, old->st.st_gid) != 0) {
    }
    // fsync reports the write errors that a network file system would otherwise report
    // only at close.
    const bool written = WriteAll(file.get(), content.data(), content.size()) &&
                         ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0 &&
                         ::flock(file.get(), LOCK_EX) == 0;
    if (!written) {
        if (!tempPath.empty()) RemoveKeepingErrno(tempPath);
        return Placed::kFailed;
    }
    const Placed placed = PlaceFile(file.get(), tempPath, target, old != nullptr);
    if (old != nullptr) old->locked.Close();
    if (placed == Placed::kDone) SyncFolder(folder);
    return placed;
}

}  // namespace

int ResolveWriteTarget(const char* path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (hops == kMaxLinkHops) return ELOOP;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (n == static_cast<ssize_t>(sizeof link)) return ENAMETOOLONG;
        const std::string next(link, static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        target = next.front() == '/' || slash == std::string::npos
                     ? next
                     : target.substr(0, slash + 1) + next;
    }
}

int ReadWholeFile(const char* path, std::string& out) {
    out.clear();
    // O_NONBLOCK so that a FIFO named like a settings file cannot hang the reader.
    const Descriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return NotRegularError(st.st_mode);
    return ReadAll(fd.get(), out, st.st_size);
}

int UpdateFile(const char* path, const FileEdit& edit, mode_t newFileMode, NewFileKind kind) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return 0;
    }
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string target;
        if (const int error = ResolveWriteTarget(path, target); error != 0) {
            errno = error;
            return 0;
        }
        Descriptor locked(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (locked.get() < 0) {
            if (errno != ENOENT) return 0;
            // No file to lock yet. The new one is linked into place only while the name is
            // free, so of two first saves one creates the file and the other then takes its
            // turn on it; a save killed before that leaves no file at all.
            const mode_t mode = newFileMode & ~CurrentUmask() & 07777;
            const Placed placed = WriteBeside(target, edit({}), mode, nullptr, kind);
            if (placed == Placed::kTaken) continue;
            return placed == Placed::kDone ? 1 : 0;
        }
        struct stat st;
        if (::fstat(locked.get(), &st) != 0) return 0;
        if (!S_ISREG(st.st_mode)) {
            errno = NotRegularError(st.st_mode);
            return 0;
        }
        int locking;
        while ((locking = ::flock(locked.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locking != 0) return 0;
        // While we waited, the update before us may have renamed a new file over the one we
        // locked; that lock then guards nothing, so take the new file's.
        struct stat atPath;
        if (::stat(target.c_str(), &atPath) != 0 || atPath.st_dev != st.st_dev ||
            atPath.st_ino != st.st_ino) {
            continue;
        }
        // A file without any write bit is read-only for root too, like the platform's
        // read-only attribute.
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return 0;
        }
        if (::access(target.c_str(), W_OK) != 0) return 0;
        std::string current;
        if (const int error = ReadAll(locked.get(), current, st.st_size); error != 0) {
            errno = error;
            return 0;
        }
        OldFile old{st, locked};
        return WriteBeside(target, edit(current), st.st_mode & 07777, &old, kind) == Placed::kDone;
    }
    errno = EBUSY;
    return 0;
}
