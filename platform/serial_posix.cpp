// The serial port over termios, poll() and an eventfd.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/mutex.h"
#include "platform/clock.h"
#include "platform/raw_termios.h"
#include "platform/serial.h"

namespace {

// Line errors raise no poll event: where the driver counts them, they are looked at this
// often, whatever else happens.
constexpr int64_t kLineErrorLookNs = 250'000'000;

bool BaudConstant(uint32_t baud, speed_t* speed) {
    struct Entry {
        uint32_t baud;
        speed_t speed;
    };
    static const Entry kRates[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry& e : kRates) {
        if (e.baud == baud) {
            *speed = e.speed;
            return true;
        }
    }
    return false;
}

// `tio` raw, as `line` says; false (EINVAL) for settings a tty cannot have.
bool ApplyLine(const LineSettings& line, struct termios& tio) {
    speed_t speed;
    if (!BaudConstant(line.baud, &speed)) return false;
    MakeRawTermios(tio);
    tio.c_cflag &= ~CSIZE;
    switch (line.dataBits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            return false;
    }
    switch (line.parity) {
        case 'N':
            break;
        case 'O':
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 'E':
            tio.c_cflag |= PARENB;
            break;
        case 'M':
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 'S':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (line.parity != 'N') tio.c_iflag |= INPCK;
    // The descriptor is non-blocking, so no read ever waits whatever VMIN says; with VMIN 1 an
    // empty queue reads EAGAIN and only a hung-up line reads end of file (0).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (line.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    } else if (line.stopBits != 1) {
        return false;
    }
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0;
}

class PosixSerialPort final : public SerialPort {
  public:
    PosixSerialPort(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {
        // Pseudo-terminals and some adapters keep no counters (EINVAL): then nothing is looked at.
        m_haveCounts = ::ioctl(m_fd, TIOCGICOUNT, &m_lastCounts) == 0;
        m_nextLookNs = MonotonicNs() + kLineErrorLookNs;
    }

    ~PosixSerialPort() override {
        // TIOCEXCL stays on the tty, not on this descriptor: clear it so others may open it.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        ::close(m_wakeFd);
    }

    SerialEvent Wait() override {
        for (;;) {
            if (m_aborted.load()) return SerialEvent::kAborted;
            int timeoutMs = -1;
            if (m_haveCounts) {
                const int64_t now = MonotonicNs();
                if (now >= m_nextLookNs && LookAtCounts(now)) return SerialEvent::kLineErrors;
                timeoutMs = static_cast<int>((m_nextLookNs - now + 999'999) / 1'000'000);
            }
            struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeoutMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Failed("poll", errno);
            }
            if (fds[1].revents & POLLIN) return SerialEvent::kAborted;
            if (fds[0].revents & POLLIN) return SerialEvent::kReadable;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return SerialEvent::kHungUp;
        }
    }

    int Read(uint8_t* buffer, int size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(size));
            if (n >= 0) return static_cast<int>(n);
            if (errno == EINTR) continue;
            Failed("read", errno);
            return -1;
        }
    }

    uint32_t TakeLineErrors() override {
        if (m_haveCounts) {
            const int64_t now = MonotonicNs();
            if (now >= m_nextLookNs) LookAtCounts(now);
        }
        const uint32_t flags = m_pendingErrors;
        m_pendingErrors = 0;
        return flags;
    }

    bool Sleep(int ms) override {
        if (m_aborted.load()) return false;
        if (ms <= 0) return true;  // only the look at the abort
        struct pollfd wake = {m_wakeFd, POLLIN, 0};
        // An interrupted sleep ends early; the next pass is then a little sooner, no harm.
        ::poll(&wake, 1, ms);
        return !m_aborted.load();
    }

    void Abort() override {
        m_aborted.store(true);
        const uint64_t one = 1;
        // The eventfd stays readable from here on, so every later wait and sleep ends at once.
        (void)!::write(m_wakeFd, &one, sizeof one);
    }

    SerialFailure failure() const override {
        MutexLock lock(m_failureMutex);
        return m_failure;
    }

  private:
    SerialEvent Failed(const char* call, int error) {
        MutexLock lock(m_failureMutex);
        m_failure = SerialFailure{call, error};
        return SerialEvent::kFailed;
    }

    // Adds the errors counted since the last look; true when there were any.
    bool LookAtCounts(int64_t now) {
        m_nextLookNs = now + kLineErrorLookNs;
        struct serial_icounter_struct counts;
        if (::ioctl(m_fd, TIOCGICOUNT, &counts) != 0) return false;
        uint32_t flags = 0;
        if (counts.frame != m_lastCounts.frame) flags |= kLineFraming;
        if (counts.overrun != m_lastCounts.overrun) flags |= kLineOverrun;
        if (counts.parity != m_lastCounts.parity) flags |= kLineParity;
        if (counts.brk != m_lastCounts.brk) flags |= kLineBreak;
        if (counts.buf_overrun != m_lastCounts.buf_overrun) flags |= kLineBufferOverrun;
        m_lastCounts = counts;
        m_pendingErrors |= flags;
        return flags != 0;
    }

    const int m_fd;
    const int m_wakeFd;
    std::atomic<bool> m_aborted{false};
    // The reader's own.
    bool m_haveCounts = false;
    struct serial_icounter_struct m_lastCounts {};
    int64_t m_nextLookNs = 0;
    uint32_t m_pendingErrors = 0;
    mutable Mutex m_failureMutex;  // failure() may be asked from another thread
    SerialFailure m_failure GUARDED_BY(m_failureMutex);
};

std::unique_ptr<SerialPort> Fail(SerialFailure& failure, const char* call, int error, int fd) {
    if (fd >= 0) ::close(fd);
    failure = SerialFailure{call, error};
    return nullptr;
}

}  // namespace

std::string DescribeLine(const LineSettings& line) {
    return std::to_string(line.baud) + " " + std::to_string(line.dataBits) + line.parity +
           std::to_string(line.stopBits);
}

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, const LineSettings& line,
                                           SerialFailure& failure) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(failure, "open", errno, -1);
    // A port link may point at anything; only a terminal device is a serial port.
    struct stat st;
    struct termios tio;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &tio) != 0) {
        return Fail(failure, "tcgetattr", ENOTTY, fd);
    }
    // The advisory lock first: TIOCEXCL does not stop root (CAP_SYS_ADMIN), the lock does, and
    // only once it is ours may this program touch the tty's exclusive flag.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return Fail(failure, "flock", errno == EWOULDBLOCK ? EBUSY : errno, fd);
    }
    ::ioctl(fd, TIOCEXCL);
    if (!ApplyLine(line, tio)) {
        ::ioctl(fd, TIOCNXCL);
        return Fail(failure, "cfsetspeed", EINVAL, fd);
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        return Fail(failure, "tcsetattr", error, fd);
    }
    // DTR and RTS off: the stream needs no handshake. A pty has no modem lines; no matter.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    // What waited in the queue before this open is old news: shown at once it would pass for a
    // burst of hundreds of frames a second.
    ::tcflush(fd, TCIFLUSH);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        return Fail(failure, "eventfd", error, fd);
    }
    return std::make_unique<PosixSerialPort>(fd, wakeFd);
}
