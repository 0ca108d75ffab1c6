#include "platform/port_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string PortLinkFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/orvane/ports";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/orvane/ports";
    return std::string();
}

int ComPortNumber(const char* name) {
    if (name == nullptr || std::strncmp(name, "COM", 3) != 0) return 0;
    const char* p = name + 3;
    if (*p < '1' || *p > '9') return 0;
    long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        if (n > 1000000) return 0;
        ++p;
    }
    if (*p == ':') ++p;
    return *p == '\0' ? static_cast<int>(n) : 0;
}

std::string PortDevicePath(const char* name) {
    const int n = ComPortNumber(name);
    if (n <= 0) return name != nullptr ? std::string(name) : std::string();
    const std::string folder = PortLinkFolder();
    if (!folder.empty()) {
        // The link itself is opened, so open() follows it and a dangling link reports ENOENT.
        std::string link = folder + "/COM" + std::to_string(n);
        struct stat st;
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link;
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}
