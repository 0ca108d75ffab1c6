/*
 * Loads a broker password into a Secret. With no file named, LoadMqttPassword takes the
 * environment variable; otherwise it opens the file, checks the open descriptor, reads a bounded
 * amount into a stack buffer, keeps the first line and zeroes the buffer. Secret's assignments and
 * moves go through Wipe, so replaced or moved-from text is overwritten.
 */
#include "platform/mqtt_secret.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        // Wiping comes before the assignment: a longer text can make the string reallocate and
        // free the old buffer with its characters still in it.
        Wipe();
        m_text = other.m_text;
    }
    return *this;
}

// Copies and then wipes, because a moved-from std::string may keep a short text in its inline
// buffer.
Secret::Secret(Secret&& other) noexcept : m_text(other.m_text) { other.Wipe(); }

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Wipe();
        m_text = other.m_text;
        other.Wipe();
    }
    return *this;
}

void Secret::Wipe() {
    // The whole buffer, not only the characters in use: a shorter text assigned later leaves
    // the tail of the old one behind. explicit_bzero is never optimised away.
    if (m_text.capacity() != 0) ::explicit_bzero(m_text.data(), m_text.capacity());
    m_text.clear();
}

bool LoadMqttPassword(const char* file, Secret& password, std::string& error,
                      std::string& warning) {
    warning.clear();
    if (file == nullptr) {
        const char* value = std::getenv(kMqttPasswordVariable);
        password = Secret(value != nullptr ? value : "");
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
    // Tests the descriptor, not the path, so the file checked is the one read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "the password file " + name + " is no regular file";
        return false;
    }
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        warning =
            "the password file " + name + " can be read by other users (chmod 600 " + name + ")";
    }
    // Room for the longest password plus CR LF, 4098 bytes. A first line of 4097 bytes still fits,
    // so it is measured as too long instead of being cut to an accepted length.
    char buffer[kMaxPasswordLength + 2];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, as close may change errno before the message is built.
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
    // Stops at the first CR or LF: "abc\r\nxyz" gives 3.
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
