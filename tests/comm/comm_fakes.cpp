/*
 * Plays the surroundings of the communication code for tests: a pseudo-terminal acts as the serial
 * port, the real tool runs as a child on pipes, and a temporary XDG_CONFIG_HOME maps COM numbers
 * to terminals by symlink. Tests typically push DemoFrames through Pty::Write, then poll with
 * WaitUntil until the effect shows. The recording classes turn calls into text lines under a mutex
 * and hand out copies, so a test can look while other threads still report.
 */
#include "tests/comm/comm_fakes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/raw_termios.h"
#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"

// The condition runs on the caller's thread, at least once even with a zero timeout. It gets one
// last check after the deadline, so a test thread that slept too long does not miss a late
// success.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Pty::Pty() {
    // Non-blocking, so a writer whose reader went away can still be stopped.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) return;
    m_path = name;
    // Held open so that the master does not see a hangup when the code under test closes its own
    // descriptor, as on a port switch.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave >= 0) SetRawLine(m_slave, B19200);
}

Pty::~Pty() { Hangup(); }

// Continues after partial writes. On false, some leading bytes may already have been sent.
bool Pty::Write(const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (m_master < 0 || (stop != nullptr && stop->load())) return false;
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The terminal's buffer is full: wait for room, but only 10 ms at a time so the stop
            // flag is looked at again.
            struct pollfd out = {m_master, POLLOUT, 0};
            ::poll(&out, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

// The master is non-blocking, so the loop ends once nothing is waiting; an empty result is normal
// and callers poll.
std::string Pty::ReadAvailable() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void Pty::Hangup() {
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    m_slave = m_master = -1;
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, int err) {
    int in[2], out[2];
    // Close-on-exec drops the pipe ends at exec, while the dup2 copies survive. The tool thus
    // holds no writer to its own input and sees end of file after CloseInput.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(ORVANE_TOOL)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(ORVANE_TOOL, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

ToolProcess::~ToolProcess() {
    CloseInput();
    if (m_out >= 0) ::close(m_out);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaps the killed child. An earlier successful Wait set m_pid to -1, so an already
        // collected process is not signalled.
        Wait();
    }
}

bool ToolProcess::Write(const std::string& bytes) {
    return ::write(m_in, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ToolProcess::CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
}

// The quiet time limits each wait, not the whole call. Silence or end of file returns what came so
// far, possibly less than asked.
std::string ToolProcess::Read(std::size_t size, int quietMs) {
    std::string got;
    char buffer[65536];
    while (got.size() < size) {
        struct pollfd ready = {m_out, POLLIN, 0};
        if (::poll(&ready, 1, quietMs) != 1) break;
        const ssize_t n = ::read(m_out, buffer, std::min(sizeof buffer, size - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Takes one byte at a time so that nothing after the newline is consumed. An empty result means
// either an empty line or silence.
std::string ToolProcess::ReadLine(int quietMs) {
    std::string line;
    for (;;) {
        const std::string c = Read(1, quietMs);
        if (c.empty() || c == "\n") return line;
        line += c;
    }
}

void ToolProcess::Signal(int signal) { ::kill(m_pid, signal); }

// Gives -1 for a child killed by a signal or already collected; 127 can mean that exec failed.
int ToolProcess::Wait() {
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid) return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempConfigHome::TempConfigHome() {
    char pattern[] = "/tmp/orvane-comm-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    m_root = made != nullptr ? made : "/tmp";
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        m_saved = old;
        m_hadSaved = true;
    }
    ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    std::filesystem::create_directories(m_root + "/orvane/ports");
}

TempConfigHome::~TempConfigHome() {
    // A variable that was unset must become unset again, not empty.
    if (m_hadSaved)
        ::setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

// The old link goes first because symlink refuses an existing name; this lets a test remap a port.
void TempConfigHome::MapPort(int n, const std::string& target) {
    const std::string link = m_root + "/orvane/ports/COM" + std::to_string(n);
    ::unlink(link.c_str());
    if (::symlink(target.c_str(), link.c_str()) != 0) std::perror("symlink");
}

int RecordingMenu::CheckMenuRadioItem(unsigned first, unsigned last, unsigned check, unsigned) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("radio " + std::to_string(first) + " " + std::to_string(last) + " " +
                      std::to_string(check));
    return 1;
}

int RecordingMenu::CheckMenuItem(unsigned id, unsigned flags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back("check " + std::to_string(id) + " " + std::to_string(flags));
    return 0;
}

std::vector<std::string> RecordingMenu::Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void RecordingMenu::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void RecordingHost::Log(const char* line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.emplace_back(line);
}

std::vector<std::string> RecordingHost::Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void RecordingHost::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

int RecordingHost::Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& l : m_lines) n += l == line;
    return n;
}

void RecordingSink::Record(std::string event) {
    // Counted before the lock, so threads waiting for the mutex count as overlapping calls.
    const int inside = ++m_inside;
    int seen = m_maxInside.load();
    // Raises the maximum without a lock. A failed exchange reloads seen: with inside 2 and seen 1,
    // another thread storing 3 ends the loop and 3 stays.
    while (inside > seen && !m_maxInside.compare_exchange_weak(seen, inside)) {
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    --m_inside;
}

void RecordingSink::SetLed(int id, int nColor) {
    Record("led " + std::to_string(id) + " " + std::to_string(nColor));
}

void RecordingSink::SetDlgItemInt(int id, unsigned value, bool) {
    Record("int " + std::to_string(id) + " " + std::to_string(value));
}

void RecordingSink::SetDlgItemText(int id, const char* text) {
    Record("text " + std::to_string(id) + " " + text);
}

void RecordingSink::Log(const char* line) { Record(std::string("log ") + line); }

std::vector<std::string> RecordingSink::Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Packets depend on their index, so DemoFrames(0, 400) followed by DemoFrames(400, 300) equals
// DemoFrames(0, 700). Each frame is two 0xFF bytes and a packet, 26 bytes in all, so 60 frames
// take 1560.
std::vector<uint8_t> DemoFrames(uint64_t first, uint64_t n) {
    FrameStream stream(StreamOptions{});
    std::vector<uint8_t> bytes;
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
