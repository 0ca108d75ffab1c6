#include "tools/simulate_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/config_folder.h"
#include "platform/port_names.h"
#include "platform/raw_termios.h"
#include "tools/device_holder.h"

namespace {

void Complain(const char* program, const char* what, const char* path) {
    std::fprintf(stderr, "%s: %s %s: %s\n", program, what, path, std::strerror(errno));
}

}  // namespace

int OpenFileOutput(const char* program, const char* path) {
    if (std::strcmp(path, "-") == 0) return STDOUT_FILENO;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Complain(program, "cannot write", path);
    return fd;
}

int OpenDeviceOutput(const char* program, const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Complain(program, "cannot open", path);
        return -1;
    }
    if (!SetRawLine(fd, B19200)) {
        Complain(program, "cannot set 19200 8N1 on", path);
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// The port link folder locked (flock) for as long as it lives, so that looking at a link and
// replacing or removing it is one step for the tools: of two started at once, the second
// sees the first one's link and its pty in use. Where the folder cannot be locked (a file
// system without flock), the steps go on unlocked; they are still right unless two tools
// start within the same instant.
class PortFolderLock {
  public:
    explicit PortFolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~PortFolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    PortFolderLock(const PortFolderLock&) = delete;
    PortFolderLock& operator=(const PortFolderLock&) = delete;

  private:
    int m_fd;
};

std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 && n < static_cast<ssize_t>(sizeof target)
               ? std::string(target, static_cast<size_t>(n))
               : std::string();
}

}  // namespace

PtyOutput::~PtyOutput() {
    if (!m_linkPath.empty()) {
        // Only our own link goes: another tool may have taken the name over (--force).
        const PortFolderLock lock(PortLinkFolder());
        if (LinkTarget(m_linkPath) == m_slavePath) ::unlink(m_linkPath.c_str());
    }
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

int PtyOutput::Open() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        Complain(m_program, "cannot create", "a pseudo-terminal");
        return -1;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        Complain(m_program, "cannot name", "the pseudo-terminal");
        return -1;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        Complain(m_program, "cannot open", name);
        return -1;
    }
    // Raw from the start: a line discipline in canonical mode would echo the stream back
    // into the master and hold bytes for a line end.
    if (!SetRawLine(m_slave, B19200)) Complain(m_program, "cannot set raw mode on", name);
    return m_master;
}

bool PtyOutput::PublishAs(const char* comName, bool force) {
    const int n = ComPortNumber(comName);
    if (n <= 0) {
        std::fprintf(stderr, "%s: --as wants a port name like COM1, not '%s'\n", m_program,
                     comName);
        return false;
    }
    const std::string folder = PortLinkFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "%s: no home folder for the port links\n", m_program);
        return false;
    }
    if (!MakeFolders(folder)) {
        Complain(m_program, "cannot create", folder.c_str());
        return false;
    }
    const std::string link = folder + "/COM" + std::to_string(n);
    const PortFolderLock lock(folder);
    struct stat st;
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "%s: %s exists and is not a link; left alone\n", m_program,
                         link.c_str());
            return false;
        }
        // A link whose device is gone (the tool that made it was killed) is stale and simply
        // replaced; one whose device some program still has open is that program's.
        DeviceHolder holder;
        if (!force && FindDeviceHolder(link, holder)) {
            const std::string by = holder.pid != 0 ? "process " + std::to_string(holder.pid) +
                                                         " (" + holder.command + ")"
                                                   : std::string("another program");
            std::fprintf(stderr,
                         "%s: the port link %s points at %s, which %s has open; stop that "
                         "program, choose another COMn, or add --force to take the link over\n",
                         m_program, link.c_str(), LinkTarget(link).c_str(), by.c_str());
            return false;
        }
    }
    if (!WritePortLink(n, m_slavePath)) {
        Complain(m_program, "cannot create", link.c_str());
        return false;
    }
    m_linkPath = link;
    return true;
}

bool PtyOutput::WaitDrained(int timeoutMs) const {
    // Bytes just written may not have reached the slave's queue yet, so the queue must stay
    // empty for a while before the reader is taken to have everything.
    constexpr int kStepMs = 10;
    constexpr int kSettledMs = 100;
    for (int waited = 0, empty = 0; empty < kSettledMs; waited += kStepMs) {
        int queued = 0;
        if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &queued) != 0) return true;
        empty = queued == 0 ? empty + kStepMs : 0;
        if (waited >= timeoutMs) return false;
        struct pollfd none = {-1, 0, 0};
        ::poll(&none, 1, kStepMs);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size, const std::atomic<bool>& stop) {
    while (size > 0) {
        // Checked before every write: a signal that comes during a partial write does not
        // make write() fail, and the next write would block again.
        if (stop.load()) return false;
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A full pty or device: wait in short steps so a stop signal is seen.
            struct pollfd out = {fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

StreamOutput::~StreamOutput() { Close(0); }

int StreamOutput::Open(const OutputTarget& target) {
    if (target.pty) {
        m_fd = m_pty.Open();
        if (m_fd < 0) return -1;
        if (target.as != nullptr && !m_pty.PublishAs(target.as, target.force)) return -1;
        m_name = m_pty.slavePath().c_str();
        std::printf("%s\n", m_name);
        std::fflush(stdout);
        return m_fd;  // the pseudo-terminal closes its own ends
    }
    if (target.port != nullptr) {
        m_fd = OpenDeviceOutput(m_program, target.port);
        m_name = target.port;
    } else {
        const char* path = target.out != nullptr ? target.out : "-";
        m_fd = OpenFileOutput(m_program, path);
        if (std::strcmp(path, "-") != 0) m_name = path;
    }
    m_ownFd = m_fd >= 0 && m_fd != STDOUT_FILENO;
    return m_fd;
}

int StreamOutput::Close(int error) {
    if (m_ownFd && ::close(m_fd) != 0 && error == 0) error = errno;
    m_ownFd = false;
    m_fd = -1;
    return error;
}
