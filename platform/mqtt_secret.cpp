#include "platform/mqtt_secret.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

struct Secret::Text {
    explicit Text(std::string_view from) : text(from) {}
    // The whole buffer, short-string storage included: explicit_bzero is never optimised
    // away.
    ~Text() { ::explicit_bzero(text.data(), text.capacity()); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    std::string text;
};

Secret::Secret(std::string_view text) {
    if (!text.empty()) m_text = std::make_shared<const Text>(text);
}

const std::string& Secret::text() const {
    static const std::string none;
    return m_text != nullptr ? m_text->text : none;
}

namespace {

// The variable's value, taken out of the environment. unsetenv only drops the entries from
// `environ`; the strings themselves stay where they were, which for the environment the
// program started with is the block /proc/PID/environ shows. So every entry of the variable
// is found first, removed, and then overwritten, name and all.
Secret TakePasswordFromEnvironment() {
    const std::size_t nameLength = sizeof kMqttPasswordVariable - 1;
    std::vector<char*> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kMqttPasswordVariable, nameLength) == 0 &&
            (*entry)[nameLength] == '=') {
            entries.push_back(*entry);
        }
    }
    if (entries.empty()) return Secret();
    // The first one is the value getenv gives.
    Secret password(std::string_view(entries.front() + nameLength + 1));
    ::unsetenv(kMqttPasswordVariable);
    for (char* entry : entries) ::explicit_bzero(entry, std::strlen(entry));
    return password;
}

}  // namespace

bool LoadMqttPassword(const char* file, Secret& password, std::string& error,
                      std::string& warning) {
    warning.clear();
    Secret fromEnvironment = TakePasswordFromEnvironment();
    if (file == nullptr) {
        password = std::move(fromEnvironment);
        if (password.text().size() > kMaxPasswordLength) {
            error = std::string(kMqttPasswordVariable) + " is longer than " +
                    std::to_string(kMaxPasswordLength) + " bytes";
            return false;
        }
        return true;
    }
    const std::string name(file);
    // Non-blocking, so a FIFO put there by mistake cannot hang the open.
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read the password file " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "the password file " + name + " is no regular file";
        return false;
    }
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        warning =
            "the password file " + name + " can be read by other users (chmod 600 " + name + ")";
    }
    char buffer[kMaxPasswordLength + 2];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int readError = errno;
            ::explicit_bzero(buffer, sizeof buffer);
            ::close(fd);
            error = "cannot read the password file " + name + ": " + std::strerror(readError);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::size_t length = 0;
    while (length < got && buffer[length] != '\n' && buffer[length] != '\r') ++length;
    const bool tooLong = length > kMaxPasswordLength;
    if (!tooLong && length > 0) password = Secret(std::string_view(buffer, length));
    ::explicit_bzero(buffer, sizeof buffer);
    if (tooLong) {
        error = "the password in " + name + " is longer than " +
                std::to_string(kMaxPasswordLength) + " bytes";
        return false;
    }
    if (length == 0) {
        error = "the password file " + name + " holds no password on its first line";
        return false;
    }
    return true;
}
