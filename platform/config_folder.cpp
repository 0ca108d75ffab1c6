/*
 * Builds the settings path from the environment or the password entry without touching the disk;
 * creating it is a separate step through MakeFolders, which recurses from the full path up to the
 * first existing ancestor.
 */
#include "platform/config_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the result would be "/.config" in the root folder.
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    // A zero return with a null result means no such user, so both are checked. The entry's
    // strings live in buf and are copied before it goes.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return std::string(result->pw_dir) + "/.config";
    }
    return std::string();
}

}  // namespace

std::string ConfigFolder() {
    const std::string home = ConfigHome();
    return home.empty() ? home : home + "/orvane";
}

bool MakeFolders(const std::string& path, mode_t mode) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::size_t slash = folder.rfind('/');
    // With only /a present, "/a/b/c" recurses to /a, then makes /a/b and /a/b/c.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode)) {
        return false;
    }
    if (::mkdir(folder.c_str(), mode) == 0) return true;
    // Made by someone else meanwhile is as good.
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
