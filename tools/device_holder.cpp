/*
 * Finds a process that has a given file open by walking /proc. FindDeviceHolder stats the path
 * once, then asks Holds about each numeric directory but its own; Holds stats the process's
 * descriptors one by one and compares them with the target. A pty slave needs a second test,
 * because masters opened through the multiplexer share device 5:2 and only the tty-index in fdinfo
 * tells them apart. The search ends at the first match.
 */
#include "tools/device_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Unix 98 pseudo-terminal slaves: majors 136 to 143; the master multiplexer is 5:2.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
const dev_t kPtyMaster = makedev(5, 2);

bool IsPtySlave(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveFirstMajor &&
           major(st.st_rdev) < kPtySlaveFirstMajor + kPtySlaveMajors;
}

// The pty number of a slave: what a master's descriptor reports as its "tty-index".
long PtyIndex(const struct stat& st) {
    // Each major covers 256 minors: major 137, minor 44 gives (137 - 136) * 256 + 44 = 300, which
    // is /dev/pts/300. Only meaningful when IsPtySlave(st) holds.
    return static_cast<long>((major(st.st_rdev) - kPtySlaveFirstMajor) * 256 + minor(st.st_rdev));
}

// The "tty-index" of the master descriptor `fd` of process `pid`, or -1.
long MasterIndex(const char* pid, const char* fd) {
    const std::string path = std::string("/proc/") + pid + "/fdinfo/" + fd;
    FILE* info = std::fopen(path.c_str(), "re");
    if (info == nullptr) return -1;
    // Stays -1 when no line matches, which cannot equal a slave's index, as that is never
    // negative.
    long index = -1;
    char line[128];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        if (std::sscanf(line, "tty-index: %ld", &index) == 1) break;
    }
    std::fclose(info);
    return index;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    // The file type is compared too, since a character and a block device may carry the same
    // numbers.
    if (S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode)) {
        // A device is the same through any of its nodes (a by-id link's target, /dev/ttyUSB0).
        return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Picks process directories out of /proc, which also has names such as "self" and "meminfo", and
// skips "." and ".." in an fd directory.
bool IsNumber(const char* name) {
    if (*name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

std::string CommandOf(const char* pid) {
    const std::string path = std::string("/proc/") + pid + "/comm";
    FILE* comm = std::fopen(path.c_str(), "re");
    if (comm == nullptr) return {};
    char name[64] = "";
    if (std::fgets(name, sizeof name, comm) == nullptr) name[0] = '\0';
    std::fclose(comm);
    // The kernel ends comm with a newline, which is cut off here.
    name[std::strcspn(name, "\n")] = '\0';
    return name;
}

// True when process `pid` has `target` open (or, for a pty slave, its master).
bool Holds(const char* pid, const struct stat& target) {
    const std::string folder = std::string("/proc/") + pid + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) return false;  // gone meanwhile, or another user's
    bool holds = false;
    while (!holds) {
        const dirent* entry = ::readdir(fds);
        if (entry == nullptr) break;
        if (!IsNumber(entry->d_name)) continue;
        struct stat open;
        // stat follows the descriptor's link to the open file itself; a descriptor closed since
        // readdir fails here and is skipped.
        if (::stat((folder + "/" + entry->d_name).c_str(), &open) != 0) continue;
        holds = SameFile(open, target) ||
                (IsPtySlave(target) && S_ISCHR(open.st_mode) && open.st_rdev == kPtyMaster &&
                 MasterIndex(pid, entry->d_name) == PtyIndex(target));
    }
    ::closedir(fds);
    return holds;
}

}  // namespace

bool FindDeviceHolder(const std::string& path, DeviceHolder& holder) {
    holder = DeviceHolder{};
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) return false;
    DIR* processes = ::opendir("/proc");
    // Without /proc only the pty rule can answer, and holder keeps pid 0.
    if (processes == nullptr) return IsPtySlave(target);
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr) break;
        if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
        if (Holds(entry->d_name, target)) {
            holder.pid = static_cast<pid_t>(std::atol(entry->d_name));
            holder.command = CommandOf(entry->d_name);
            found = true;
        }
    }
    ::closedir(processes);
    return found || IsPtySlave(target);
}
