#include "platform/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Closes a descriptor without disturbing the errno of the failure being reported.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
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

// The file a write must replace: the target of a symbolic link, else the path itself.
std::string ResolveTarget(const char* path) {
    char resolved[PATH_MAX];
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path, resolved) != nullptr) {
        return resolved;
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename has happened; only its durability is less certain
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int ReadWholeFile(const char* path, std::string& out) {
    out.clear();
    // O_NONBLOCK so that a FIFO named like a settings file cannot hang the reader.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            out.clear();
            return error;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

int ReplaceFile(const char* path, std::string_view content, mode_t newFileMode) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return 0;
    }
    const std::string target = ResolveTarget(path);

    mode_t mode;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return 0;
        }
        // A file without any write bit is read-only for root too, like the platform's
        // read-only attribute.
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            return 0;
        }
        if (::access(target.c_str(), W_OK) != 0) return 0;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = newFileMode & ~CurrentUmask() & 07777;
    } else {
        return 0;
    }

    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return 0;

    // Keep the old file's owner and group where we may (root, or a group we belong to); a
    // refusal only means the new file is ours.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    const bool written =
        WriteAll(fd, content.data(), content.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!written) {
        CloseKeepingErrno(fd);
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return 0;
    }
    // close() can report a delayed write error (NFS); treat it as a failed write.
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return 0;
    }
    SyncFolder(folder);
    return 1;
}
