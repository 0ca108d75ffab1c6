#include "platform/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
    return data.empty() ? data : data + "/recordings";
}

std::string FreeRecordingPath(const std::string& folder, const std::string& prefix,
                              int64_t unixTimeNs) {
    const time_t t = static_cast<time_t>(unixTimeNs / 1'000'000'000);
    struct tm local {};
    char stamp[32] = "";
    if (::localtime_r(&t, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "-%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "/" + prefix + stamp;
    for (int n = 1; n <= 100; ++n) {
        char ending[16] = ".pcap";
        if (n > 1) std::snprintf(ending, sizeof ending, "-%d.pcap", n);
        const std::string path = base + ending;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return path;
    }
    return std::string();
}
