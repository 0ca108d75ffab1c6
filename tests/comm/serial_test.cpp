// The serial layer over a real pseudo-terminal, and its name mapping.
#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "platform/port_names.h"
#include "tests/comm/comm_fakes.h"

namespace {

DCB LineSettings() {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(BuildCommDCB("baud=19200 parity=N data=8 stop=1", &dcb));
    return dcb;
}

TEST(BuildCommDcb, ReadsTheDefinitionText) {
    const DCB dcb = LineSettings();
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 0u);

    DCB other = dcb;
    ASSERT_TRUE(BuildCommDCB("baud=9600 parity=e data=7 stop=2", &other));
    EXPECT_EQ(other.BaudRate, 9600u);
    EXPECT_EQ(other.Parity, EVENPARITY);
    EXPECT_EQ(other.ByteSize, 7);
    EXPECT_EQ(other.StopBits, TWOSTOPBITS);
    EXPECT_EQ(other.fParity, 1u);
}

TEST(BuildCommDcb, RefusesWhatItDoesNotKnow) {
    for (const char* text : {"baud=", "baud=fast", "parity=Q", "data=9", "stop=3", "speed=9600",
                             "baud 19200", "dtr=maybe"}) {
        DCB dcb{};
        EXPECT_FALSE(BuildCommDCB(text, &dcb)) << text;
        EXPECT_EQ(SerialLastError(), EINVAL) << text;
    }
}

TEST(PortNames, MapsComNamesToLinksOrTtyS) {
    TempConfigHome home;
    home.MapPort(3, "/dev/null");
    const std::string ports = home.root() + "/orvane/ports";
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"COM3:", ports + "/COM3"},
        {"COM3", ports + "/COM3"},
        {"COM1:", "/dev/ttyS0"},
        {"COM10:", "/dev/ttyS9"},
        {"COM1000001:", "/dev/ttyS1000000"},
        {"COM100000000000000000000:", "/dev/ttyS99999999999999999999"},
        {"COM0:", "COM0:"},
        {"COM3x", "COM3x"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.name), c.path) << c.name;
    EXPECT_EQ(ComPortNumber("COM4:"), 4);
    EXPECT_EQ(ComPortNumber("COM1000001:"), 1000001);
    EXPECT_EQ(ComPortNumber("COM2147483648:"), 0);
    EXPECT_EQ(ComPortNumber("com4:"), 0);
}

TEST(PortNames, ALargePortNumberNeverOpensAFileOfTheWorkingFolder) {
    TempConfigHome home;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(home.root().c_str()), 0);
    for (const char* name : {"COM1000001:", "COM99999999999:"}) {
        const int fd = ::open(name, O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
        EXPECT_EQ(OpenSerialPort(name), nullptr) << name;
        EXPECT_EQ(SerialLastError(), ENOENT) << name;
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(PortNames, IgnoresARelativeConfigHome) {
    TempConfigHome home;
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const char* userHome = std::getenv("HOME");
    ASSERT_NE(userHome, nullptr);
    EXPECT_EQ(PortLinkFolder(), std::string(userHome) + "/.config/orvane/ports");
}

TEST(SerialPort, OpensExclusivelyAndGivesTheDeviceBackOnClose) {
    Pty pty;
    SerialHandle first = OpenSerialPort(pty.path().c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenSerialPort(pty.path().c_str()), nullptr);
    EXPECT_EQ(SerialLastError(), EBUSY);

    EXPECT_TRUE(first->Close());
    EXPECT_FALSE(first->Close());
    EXPECT_EQ(SerialLastError(), EBADF);
    SerialHandle again = OpenSerialPort(pty.path().c_str());
    EXPECT_NE(again, nullptr);
}

TEST(SerialPort, MissingDeviceReportsItsErrorNumber) {
    EXPECT_EQ(OpenSerialPort("/dev/orvane-no-such-device"), nullptr);
    EXPECT_EQ(SerialLastError(), ENOENT);
}

TEST(SerialPort, SetsRawLineWithoutFlowControl) {
    Pty pty;
    SerialHandle port = OpenSerialPort(pty.path().c_str());
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->SetCommState(LineSettings()));

    const int fd = ::open(pty.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct termios tio;
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS | PARENB), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(SerialPort, OpenRefusesWhatIsNoTerminalDevice) {
    TempConfigHome home;
    const std::string file = home.root() + "/plain-file";
    std::ofstream(file) << "x";
    const std::string fifo = home.root() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {file, std::string("/dev/null"), fifo, home.root()}) {
        EXPECT_EQ(OpenSerialPort(path.c_str()), nullptr) << path;
        EXPECT_EQ(SerialLastError(), path == home.root() ? EISDIR : ENOTTY) << path;
    }
}

TEST(SerialPort, ReportsQueueSizesAndRefusesToSizeThem) {
    Pty pty;
    SerialHandle port = OpenSerialPort(pty.path().c_str());
    ASSERT_NE(port, nullptr);
    COMMPROP properties{};
    ASSERT_TRUE(port->GetCommProperties(&properties));
    EXPECT_EQ(properties.dwCurrentRxQueue, 4096u);
    EXPECT_EQ(properties.dwMaxRxQueue, 4096u);
    EXPECT_FALSE(port->SetupComm(4096, 4096));
}

TEST(SerialPort, WaitsForBytesThenReadsWhatIsQueued) {
    Pty pty;
    SerialHandle port = OpenSerialPort(pty.path().c_str());
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->SetCommState(LineSettings()));
    ASSERT_TRUE(port->SetCommMask(EV_RXCHAR | EV_TXEMPTY | EV_ERR));
    ASSERT_TRUE(pty.Write({0xFF, 0x00, 0x0D, 0x0A, 0x11}));

    uint32_t events = 0;
    ASSERT_TRUE(port->WaitCommEvent(&events));
    EXPECT_EQ(events, EV_RXCHAR);
    uint32_t errors = 1;
    COMSTAT status{};
    ASSERT_TRUE(WaitUntil([&] {
        port->ClearCommError(&errors, &status);
        return status.cbInQue == 5;
    }));
    EXPECT_EQ(errors, 0u);  // a pty has no line-error counters
    uint8_t buffer[16] = {};
    uint32_t read = 0;
    ASSERT_TRUE(port->ReadFile(buffer, status.cbInQue, &read));
    ASSERT_EQ(read, 5u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5),
              (std::vector<uint8_t>{0xFF, 0x00, 0x0D, 0x0A, 0x11}));  // no translation
}

// Each way another thread ends a blocked wait: what the wait then reports.
TEST(SerialPort, ABlockedWaitEndsWhenAnotherThreadStopsIt) {
    struct Case {
        const char* what;
        std::function<void(SerialPort&, Pty&)> stop;
        bool result;
        int error;
    } cases[] = {
        {"empty mask", [](SerialPort& p, Pty&) { p.SetCommMask(0); }, true, 0},
        {"purge with abort", [](SerialPort& p, Pty&) { p.PurgeComm(15); }, true, 0},
        {"close", [](SerialPort& p, Pty&) { p.Close(); }, false, EBADF},
        {"peer hangs up", [](SerialPort&, Pty& pty) { pty.Hangup(); }, false, EIO},
    };
    for (const Case& c : cases) {
        Pty pty;
        SerialHandle port = OpenSerialPort(pty.path().c_str());
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(port->SetCommMask(EV_RXCHAR | EV_ERR));
        std::atomic<bool> waiting{false};
        auto wait = std::async(std::launch::async, [&] {
            uint32_t events = 99;
            waiting = true;
            const bool ok = port->WaitCommEvent(&events);
            return std::make_tuple(ok, events, ok ? 0 : SerialLastError());
        });
        ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
        // The waiter may not be inside poll() yet; each stop also holds for a wait that has
        // not started, except the purge, which is why it is repeated until the wait ends.
        do {
            c.stop(*port, pty);
        } while (wait.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
        const auto [ok, events, error] = wait.get();
        EXPECT_EQ(ok, c.result) << c.what;
        if (ok)
            EXPECT_EQ(events, 0u) << c.what;
        else
            EXPECT_EQ(error, c.error) << c.what;
    }
}

}  // namespace
