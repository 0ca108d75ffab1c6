/*
 * Derives the data path and its recordings subfolder as plain strings, each function extending the
 * one before; no folder is created or checked here.
 */
#include "platform/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    // An entry too large for buf makes the call fail, and the lookup ends with an empty string.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return std::string(result->pw_dir) + "/.local/share";
    }
    return std::string();
}

}  // namespace

std::string DataFolder() {
    const std::string home = DataHome();
    return home.empty() ? home : home + "/orvane";
}

std::string RecordingsFolder() {
    const std::string data = DataFolder();
    // Emptiness is passed on, so a missing home never turns into "/recordings".
    return data.empty() ? data : data + "/recordings";
}
