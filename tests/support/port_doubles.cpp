/*
 * Stands in for serial hardware and its configuration. A test opens a Pty, maps a COM number to
 * its path through TempConfigHome, and then plays the device by writing to and reading from the
 * master side. DemoFrames supplies bytes to send, and WaitUntil bridges the delay until another
 * thread has acted on them.
 */
#include "tests/support/port_doubles.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "link/dash_packet.h"
#include "platform/raw_termios.h"
#include "tools/simulate_stream.h"

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last look after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Pty::Pty() {
    // Non-blocking, so a writer whose reader went away can still be stopped.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // The slave can be opened only after grantpt and unlockpt. On failure the path stays empty.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) return;
    m_path = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave >= 0) SetRawLine(m_slave, B19200);
}

Pty::~Pty() { Hangup(); }

bool Pty::Write(const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Checked before each write; as the poll below waits at most 10 ms, a raised `stop` is
        // noticed soon even when nobody drains the queue.
        if (m_master < 0 || (stop != nullptr && stop->load())) return false;
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd out = {m_master, POLLOUT, 0};
            ::poll(&out, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

std::string Pty::ReadAvailable() {
    std::string got;
    char buffer[4096];
    // The master is non-blocking, so the read fails instead of waiting once the queue is empty,
    // and that ends the loop.
    for (ssize_t n; m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void Pty::Hangup() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    // The -1 makes a second call harmless, such as the destructor's after a test's own Hangup, and
    // tells Write and ReadAvailable that the pty is gone.
    m_slave = m_master = -1;
}

TempConfigHome::TempConfigHome() {
    char pattern[] = "/tmp/orvane-comm-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    m_root = made != nullptr ? made : "/tmp";
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        m_saved = old;
        // Kept apart from the value, so a variable that was set but empty is restored as empty
        // rather than unset.
        m_hadSaved = true;
    }
    ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    std::filesystem::create_directories(m_root + "/orvane/ports");
}

TempConfigHome::~TempConfigHome() {
    if (m_hadSaved)
        ::setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void TempConfigHome::MapPort(int n, const std::string& target) {
    // The old link is removed first because symlink refuses an existing name; this lets a test
    // point the same COM number at another target.
    const std::string link = m_root + "/orvane/ports/COM" + std::to_string(n);
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0) std::perror("symlink");
}

void TempConfigHome::UnmapPort(int n) {
    const std::string link = m_root + "/orvane/ports/COM" + std::to_string(n);
    ::unlink(link.c_str());
}

std::vector<uint8_t> DemoFrames(uint64_t first, uint64_t n) {
    FrameStream stream(StreamOptions{});
    std::vector<uint8_t> bytes;
    // Two FF bytes and a packet per frame: with 24-byte packets, first = 10 and n = 3 give frames
    // 10, 11 and 12 in 78 bytes.
    bytes.reserve(n * (2 + kPacketSize));
    uint8_t packet[kPacketSize];
    for (uint64_t i = first; i < first + n; ++i) {
        stream.DemoPacket(i, packet);
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
        bytes.insert(bytes.end(), packet, packet + kPacketSize);
    }
    return bytes;
}
