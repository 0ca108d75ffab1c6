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
#include <chrono>
#include <cstring>
#include <string>

#include "base/mutex.h"
#include "platform/port_names.h"
#include "platform/raw_termios.h"
#include "platform/serial.h"

namespace {

thread_local int t_lastError = 0;

bool Fail(int error) {
    t_lastError = error;
    return false;
}

// The n_tty line discipline reads into a fixed 4096-byte buffer on every tty.
constexpr uint32_t kTtyReadBuffer = 4096;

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

class PosixSerialPort final : public SerialPort {
  public:
    PosixSerialPort(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {
        m_timeouts = COMMTIMEOUTS{};
        m_haveCounts = ::ioctl(m_fd, TIOCGICOUNT, &m_lastCounts) == 0;
    }

    ~PosixSerialPort() override {
        if (!m_closed.load()) ReleaseClaim();
        ::close(m_fd);
        ::close(m_wakeFd);
    }

    bool GetCommProperties(COMMPROP* properties) override {
        if (m_closed.load()) return Fail(EBADF);
        // The transmit side has no size a program can learn: "not known", "no maximum".
        *properties = COMMPROP{0, 0, kTtyReadBuffer, kTtyReadBuffer};
        return true;
    }

    bool SetupComm(uint32_t, uint32_t) override {
        // A tty's queues are the kernel's own and cannot be sized from user space.
        return Fail(m_closed.load() ? EBADF : EOPNOTSUPP);
    }

    bool SetCommState(const DCB& dcb) override {
        if (m_closed.load()) return Fail(EBADF);
        speed_t speed;
        if (!BaudConstant(dcb.BaudRate, &speed)) return Fail(EINVAL);
        struct termios tio;
        if (::tcgetattr(m_fd, &tio) != 0) return Fail(errno);
        MakeRawTermios(tio);
        tio.c_cflag &= ~CSIZE;
        switch (dcb.ByteSize) {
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
                return Fail(EINVAL);
        }
        switch (dcb.Parity) {
            case NOPARITY:
                break;
            case ODDPARITY:
                tio.c_cflag |= PARENB | PARODD;
                break;
            case EVENPARITY:
                tio.c_cflag |= PARENB;
                break;
            case MARKPARITY:
                tio.c_cflag |= PARENB | PARODD | CMSPAR;
                break;
            case SPACEPARITY:
                tio.c_cflag |= PARENB | CMSPAR;
                break;
            default:
                return Fail(EINVAL);
        }
        if (dcb.fParity && dcb.Parity != NOPARITY) tio.c_iflag |= INPCK;
        if (dcb.StopBits == TWOSTOPBITS)
            tio.c_cflag |= CSTOPB;
        else if (dcb.StopBits != ONESTOPBIT)
            return Fail(EINVAL);
        if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
        if (dcb.fOutX) tio.c_iflag |= IXON;
        if (dcb.fInX) tio.c_iflag |= IXOFF;
        if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
            return Fail(errno);
        }
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return Fail(errno);
        // A pseudo-terminal and some adapters have no modem lines; that is no failure here.
        SetModemLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
        SetModemLine(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
        return true;
    }

    bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) override {
        if (m_closed.load()) return Fail(EBADF);
        MutexLock lock(m_mutex);
        m_timeouts = timeouts;
        return true;
    }

    bool SetCommMask(uint32_t mask) override {
        if (m_closed.load()) return Fail(EBADF);
        m_mask.store(mask);
        if (mask == 0) Wake();
        return true;
    }

    bool WaitCommEvent(uint32_t* events) override {
        *events = 0;
        for (;;) {
            if (m_closed.load()) return Fail(EBADF);
            const uint32_t mask = m_mask.load();
            if (mask == 0 || m_abortPending.exchange(false)) return true;
            uint32_t seen = 0;
            if ((mask & EV_ERR) && GatherLineErrors()) seen |= EV_ERR;
            if ((mask & EV_RXCHAR) && QueuedBytes() > 0) seen |= EV_RXCHAR;
            if (seen != 0) {
                *events = seen;
                return true;
            }
            struct pollfd fds[2] = {
                {m_fd, static_cast<short>((mask & EV_RXCHAR) ? POLLIN : 0), 0},
                {m_wakeFd, POLLIN, 0},
            };
            // Line errors raise no poll event; where the driver counts them, look now and
            // then. Otherwise only data, a hang-up or a wake ends the poll.
            const int timeoutMs = (mask & EV_ERR) && m_haveCounts ? 250 : -1;
            const int ready = ::poll(fds, 2, timeoutMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                (void)!::read(m_wakeFd, &count, sizeof count);
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Fail(EIO);
            if ((fds[0].revents & POLLIN) && QueuedBytes() == 0) {
                // Readable with nothing queued: a hung-up line reads end of file.
                uint8_t byte;
                const ssize_t n = ::read(m_fd, &byte, 1);
                if (n == 1) {
                    m_pushback = byte;
                } else if (n == 0) {
                    return Fail(EIO);
                } else if (errno != EAGAIN && errno != EINTR) {
                    return Fail(errno);
                }
            }
        }
    }

    bool ClearCommError(uint32_t* errors, COMSTAT* status) override {
        if (m_closed.load()) return Fail(EBADF);
        GatherLineErrors();
        {
            MutexLock lock(m_mutex);
            if (errors != nullptr) *errors = m_pendingErrors;
            m_pendingErrors = 0;
        }
        if (status != nullptr) {
            status->cbInQue = QueuedBytes();
            int out = 0;
            status->cbOutQue = ::ioctl(m_fd, TIOCOUTQ, &out) == 0 && out > 0 ? out : 0;
        }
        return true;
    }

    bool ReadFile(void* buffer, uint32_t count, uint32_t* read) override {
        *read = 0;
        if (m_closed.load()) return Fail(EBADF);
        COMMTIMEOUTS t;
        {
            MutexLock lock(m_mutex);
            t = m_timeouts;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t got = 0;
        if (count > 0 && m_pushback >= 0) {
            out[got++] = static_cast<uint8_t>(m_pushback);
            m_pushback = -1;
        }
        const bool returnAtOnce = t.ReadIntervalTimeout == 0xFFFFFFFFu &&
                                  t.ReadTotalTimeoutMultiplier == 0 &&
                                  t.ReadTotalTimeoutConstant == 0;
        const uint64_t totalMs =
            uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant;
        const auto start = std::chrono::steady_clock::now();
        while (got < count) {
            const ssize_t n = ::read(m_fd, out + got, count - got);
            if (n > 0) {
                got += static_cast<uint32_t>(n);
                continue;
            }
            if (n == 0) break;  // hung up; the next wait reports it
            if (errno == EINTR) continue;
            if (errno != EAGAIN) {
                *read = got;
                return Fail(errno);
            }
            if (returnAtOnce) break;
            int waitMs = -1;
            if (totalMs > 0) {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                if (static_cast<uint64_t>(spent) >= totalMs) break;
                waitMs = static_cast<int>(totalMs - static_cast<uint64_t>(spent));
            }
            if (got > 0 && t.ReadIntervalTimeout > 0 && t.ReadIntervalTimeout != 0xFFFFFFFFu &&
                (waitMs < 0 || t.ReadIntervalTimeout < static_cast<uint32_t>(waitMs))) {
                waitMs = static_cast<int>(t.ReadIntervalTimeout);
            }
            struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, waitMs);
            if (ready == 0) break;
            if (ready < 0 && errno != EINTR) {
                *read = got;
                return Fail(errno);
            }
            if (m_closed.load() || (fds[1].revents & POLLIN)) break;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
        }
        *read = got;
        return true;
    }

    bool PurgeComm(uint32_t flags) override {
        if (m_closed.load()) return Fail(EBADF);
        if ((flags & PURGE_RXCLEAR) && (flags & PURGE_TXCLEAR)) {
            if (::tcflush(m_fd, TCIOFLUSH) != 0) return Fail(errno);
        } else if (flags & PURGE_RXCLEAR) {
            if (::tcflush(m_fd, TCIFLUSH) != 0) return Fail(errno);
        } else if (flags & PURGE_TXCLEAR) {
            if (::tcflush(m_fd, TCOFLUSH) != 0) return Fail(errno);
        }
        if (flags & (PURGE_RXABORT | PURGE_TXABORT)) {
            // Kept until a wait sees it: the waiter may be just about to enter its wait.
            m_abortPending.store(true);
            Wake();
        }
        return true;
    }

    bool Close() override {
        if (m_closed.exchange(true)) return Fail(EBADF);
        ReleaseClaim();
        Wake();
        return true;
    }

  private:
    void Wake() {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }

    // Gives the device back to other programs: TIOCEXCL stays on the tty, not on this
    // descriptor, so it must be cleared before anyone can open the device again.
    void ReleaseClaim() {
        ::ioctl(m_fd, TIOCNXCL);
        ::flock(m_fd, LOCK_UN);
    }

    void SetModemLine(int line, bool on) { ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line); }

    uint32_t QueuedBytes() {
        int queued = 0;
        if (::ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
        return static_cast<uint32_t>(queued) + (m_pushback >= 0 ? 1 : 0);
    }

    // Adds the errors counted by the driver since the last look; true when there were any.
    bool GatherLineErrors() {
        if (!m_haveCounts) return false;
        struct serial_icounter_struct now;
        if (::ioctl(m_fd, TIOCGICOUNT, &now) != 0) return false;
        MutexLock lock(m_mutex);
        uint32_t flags = 0;
        if (now.frame != m_lastCounts.frame) flags |= CE_FRAME;
        if (now.overrun != m_lastCounts.overrun) flags |= CE_OVERRUN;
        if (now.parity != m_lastCounts.parity) flags |= CE_RXPARITY;
        if (now.brk != m_lastCounts.brk) flags |= CE_BREAK;
        if (now.buf_overrun != m_lastCounts.buf_overrun) flags |= CE_RXOVER;
        m_lastCounts = now;
        m_pendingErrors |= flags;
        return flags != 0;
    }

    const int m_fd;
    const int m_wakeFd;
    std::atomic<uint32_t> m_mask{0};
    std::atomic<bool> m_abortPending{false};  // an abort no wait has seen yet
    std::atomic<bool> m_closed{false};
    int m_pushback = -1;  // reader's thread only: a byte read while probing for end of file
    bool m_haveCounts = false;
    Mutex m_mutex;  // the timeouts (set by the window's thread) and the line-error bookkeeping
    COMMTIMEOUTS m_timeouts GUARDED_BY(m_mutex);
    struct serial_icounter_struct m_lastCounts GUARDED_BY(m_mutex) {};
    uint32_t m_pendingErrors GUARDED_BY(m_mutex) = 0;
};

bool ParseField(const char* key, const char* value, DCB* dcb) {
    char* end = nullptr;
    if (std::strcmp(key, "baud") == 0) {
        const unsigned long baud = std::strtoul(value, &end, 10);
        if (end == value || *end != '\0' || baud == 0) return false;
        dcb->BaudRate = static_cast<uint32_t>(baud);
        return true;
    }
    if (std::strcmp(key, "parity") == 0) {
        static const char kLetters[] = "noems";
        const char* hit =
            value[0] != '\0' && value[1] == '\0' ? std::strchr(kLetters, value[0] | 0x20) : nullptr;
        if (hit == nullptr || *hit == '\0') return false;
        dcb->Parity = static_cast<uint8_t>(hit - kLetters);
        dcb->fParity = dcb->Parity != NOPARITY;
        return true;
    }
    if (std::strcmp(key, "data") == 0) {
        const unsigned long bits = std::strtoul(value, &end, 10);
        if (end == value || *end != '\0' || bits < 5 || bits > 8) return false;
        dcb->ByteSize = static_cast<uint8_t>(bits);
        return true;
    }
    if (std::strcmp(key, "stop") == 0) {
        if (std::strcmp(value, "1") == 0)
            dcb->StopBits = ONESTOPBIT;
        else if (std::strcmp(value, "1.5") == 0)
            dcb->StopBits = ONE5STOPBITS;
        else if (std::strcmp(value, "2") == 0)
            dcb->StopBits = TWOSTOPBITS;
        else
            return false;
        return true;
    }
    const bool on = std::strcmp(value, "on") == 0;
    if (!on && std::strcmp(value, "off") != 0) return false;
    if (std::strcmp(key, "xon") == 0)
        dcb->fOutX = dcb->fInX = on;
    else if (std::strcmp(key, "odsr") == 0)
        dcb->fOutxDsrFlow = on;
    else if (std::strcmp(key, "octs") == 0)
        dcb->fOutxCtsFlow = on;
    else if (std::strcmp(key, "idsr") == 0)
        dcb->fDsrSensitivity = on;
    else if (std::strcmp(key, "dtr") == 0)
        dcb->fDtrControl = on ? DTR_CONTROL_ENABLE : 0;
    else if (std::strcmp(key, "rts") == 0)
        dcb->fRtsControl = on ? RTS_CONTROL_ENABLE : 0;
    else
        return false;
    return true;
}

}  // namespace

int SerialLastError() { return t_lastError; }

bool BuildCommDCB(const char* definition, DCB* dcb) {
    if (definition == nullptr || dcb == nullptr) return Fail(EINVAL);
    dcb->fBinary = 1;
    const char* p = definition;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (*p == '\0') return true;
        char key[16] = {};
        char value[16] = {};
        size_t k = 0;
        while (*p != '\0' && *p != '=' && *p != ' ') {
            if (k + 1 >= sizeof key) return Fail(EINVAL);
            key[k++] = static_cast<char>(*p++ | 0x20);
        }
        if (*p != '=') return Fail(EINVAL);
        ++p;
        size_t v = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',') {
            if (v + 1 >= sizeof value) return Fail(EINVAL);
            value[v++] = *p++;
        }
        for (size_t i = 0; i < v; ++i) {
            if (value[i] >= 'A' && value[i] <= 'Z') value[i] = static_cast<char>(value[i] | 0x20);
        }
        if (!ParseField(key, value, dcb)) return Fail(EINVAL);
    }
}

SerialHandle OpenSerialPort(const char* name) {
    const std::string path = PortDevicePath(name);
    if (path.empty()) {
        Fail(ENOENT);
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return nullptr;
    }
    // A port link may point at anything; only a terminal device is a serial port.
    struct stat st;
    struct termios tio;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        Fail(ENOTTY);
        return nullptr;
    }
    // The advisory lock first: it holds for root too, and only once it is ours may this
    // program touch the tty's exclusive flag.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        Fail(error);
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        Fail(error);
        return nullptr;
    }
    return std::make_shared<PosixSerialPort>(fd, wakeFd);
}
