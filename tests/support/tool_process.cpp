#include "tests/support/tool_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

ToolProcess::ToolProcess(const std::vector<std::string>& args, int err) {
    int in[2], out[2];
    // Close-on-exec drops the original pipe ends in the tool, while the dup2 copies stay open. If
    // the tool kept the write end of its own input, it would never see end of file.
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
        // Reaps the killed child so that no zombie is left.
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

std::string ToolProcess::Read(std::size_t size, int quietMs) {
    std::string got;
    char buffer[65536];
    while (got.size() < size) {
        struct pollfd ready = {m_out, POLLIN, 0};
        // The timeout applies to each wait, not to the whole call; silence, end of file or an
        // error returns what has arrived so far.
        if (::poll(&ready, 1, quietMs) != 1) break;
        const ssize_t n = ::read(m_out, buffer, std::min(sizeof buffer, size - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string ToolProcess::ReadLine(int quietMs) {
    std::string line;
    for (;;) {
        // One byte at a time, so nothing past the newline is taken from the next reader.
        const std::string c = Read(1, quietMs);
        if (c.empty() || c == "\n") return line;
        line += c;
    }
}

void ToolProcess::Signal(int signal) { ::kill(m_pid, signal); }

int ToolProcess::Wait() {
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid) return -1;
    m_pid = -1;
    // Death by a signal gives -1, as does a second Wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ToolProcess::HasOpen(const std::string& path) const {
    const std::string folder = "/proc/" + std::to_string(m_pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) return false;
    bool found = false;
    for (dirent* entry; !found && (entry = ::readdir(fds)) != nullptr;) {
        char target[4096];
        const ssize_t n =
            ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        found = n > 0 && std::string(target, static_cast<std::size_t>(n)) == path;
    }
    ::closedir(fds);
    return found;
}
