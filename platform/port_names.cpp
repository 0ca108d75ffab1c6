/*
 * Turns COM names into device paths and maintains the per-user links that override the default
 * mapping. ComDigits decides what counts as a COM name, and both lookups by name rely on it; the
 * number stays a digit string on the way to a path, so its length is not bound by an integer type.
 * WritePortLink creates the links that HasPortLink and PortDevicePath later find with lstat.
 */
#include "platform/port_names.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/config_folder.h"

namespace {

// The digits of n in "COMn" / "COMn:" (no leading zero); empty when `name` is no COM name.
std::string_view ComDigits(const char* name) {
    // "com2" is COM2 too: nobody means a relative path by it.
    if (name == nullptr || ::strncasecmp(name, "COM", 3) != 0) return {};
    const char* first = name + 3;
    // Refuses "COM", "COM0" and "COM01", which also gives DecimalMinusOne the n >= 1 it needs.
    if (*first < '1' || *first > '9') return {};
    const char* p = first;
    while (*p >= '0' && *p <= '9') ++p;
    const std::string_view digits(first, static_cast<std::size_t>(p - first));
    if (*p == ':') ++p;
    return *p == '\0' ? digits : std::string_view();
}

// n - 1 in decimal, for n >= 1 given by its digits; exact for any length.
std::string DecimalMinusOne(std::string_view digits) {
    // Borrows from the right: "10" becomes "09", then "9" once the leading zero is dropped. "1"
    // becomes "0", which stays because it is the only digit.
    std::string out(digits);
    std::size_t i = out.size();
    while (i-- > 0) {
        if (out[i] != '0') {
            --out[i];
            break;
        }
        out[i] = '9';
    }
    if (out.size() > 1 && out[0] == '0') out.erase(0, 1);
    return out;
}

}  // namespace

std::string PortLinkFolder() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/ports";
}

int ComPortNumber(const char* name) {
    const std::string_view digits = ComDigits(name);
    // INT_MAX has ten digits, so a longer number cannot fit, and ten digits cannot overflow the
    // long long below. 2147483648 passes here but gives 0 at the final comparison.
    if (digits.empty() || digits.size() > 10) return 0;
    long long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n <= INT_MAX ? static_cast<int>(n) : 0;
}

bool HasPortLink(int n) {
    const std::string folder = PortLinkFolder();
    if (n < 1 || folder.empty()) return false;
    const std::string link = folder + "/COM" + std::to_string(n);
    struct stat st;
    return ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string PortDevicePath(const char* name) {
    const std::string_view digits = ComDigits(name);
    if (digits.empty()) return name != nullptr ? std::string(name) : std::string();
    const std::string folder = PortLinkFolder();
    if (!folder.empty()) {
        // The link itself is opened, so open() follows it and a dangling link reports ENOENT.
        std::string link = folder + "/COM" + std::string(digits);
        struct stat st;
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link;
    }
    return "/dev/ttyS" + DecimalMinusOne(digits);
}

std::string PortDeviceDescription(const char* name) {
    const std::string path = PortDevicePath(name);
    char target[PATH_MAX];
    // readlink adds no terminator, so the length it returns is used. It fails on a path that is no
    // symbolic link, and the plain path is then the description.
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    return path + " \u2192 " + std::string(target, static_cast<std::size_t>(n));
}

bool WritePortLink(int n, const std::string& target) {
    if (n < 1 || target.empty() || target[0] != '/') {
        errno = EINVAL;
        return false;
    }
    const std::string folder = PortLinkFolder();
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!MakeFolders(folder)) return false;
    const std::string link = folder + "/COM" + std::to_string(n);
    struct stat st;
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    // The process id keeps two running processes from sharing a temporary name. A leftover of the
    // same name is removed first, since symlink fails on an existing one.
    const std::string temporary = link + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        // Kept across the cleanup, as unlink may overwrite the errno the caller is to see.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}
