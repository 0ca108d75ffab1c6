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
#include <functional>
#include <future>
#include <thread>

#include "platform/port_names.h"
#include "tests/support/port_doubles.h"

namespace {

// A null result means the open failed and that failure holds the call and the errno behind it.
// Tests that don't care about the line settings leave the last argument out.
std::unique_ptr<SerialPort> Open(const std::string& path, SerialFailure& failure,
                                 const LineSettings& line = kDashboardLine) {
    return OpenSerialPort(path, line, failure);
}

TEST(PortNames, MapsComNamesToLinksOrTtyS) {
    TempConfigHome home;
    // COM3 is the one port given a link here. The table below can then tell a linked port from
    // COM1 and COM10, which have no link and fall back to a ttyS device.
    home.MapPort(3, "/dev/null");
    const std::string ports = home.root() + "/orvane/ports";
    // The fallback takes one off the number, so Com10 gives ttyS9. Case and a trailing colon make
    // no difference. The number may be too long for a 64-bit integer and must still come out one
    // lower, digit for digit. COM0 and COM3x are not port names and come back unchanged.
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"COM3:", ports + "/COM3"},
        {"COM3", ports + "/COM3"},
        {"com3", ports + "/COM3"},
        {"COM1:", "/dev/ttyS0"},
        {"Com10", "/dev/ttyS9"},
        {"COM1000001:", "/dev/ttyS1000000"},
        {"COM100000000000000000000:", "/dev/ttyS99999999999999999999"},
        {"COM0:", "COM0:"},
        {"COM3x", "COM3x"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.name), c.path) << c.name;
    EXPECT_EQ(ComPortNumber("COM4:"), 4);
    EXPECT_EQ(ComPortNumber("com4"), 4);
    EXPECT_EQ(ComPortNumber("COM1000001:"), 1000001);
    // 2147483648 is one more than a 32-bit int can hold. It gives 0, the same answer as a name
    // without a number, rather than a wrapped value.
    EXPECT_EQ(ComPortNumber("COM2147483648:"), 0);
    EXPECT_EQ(ComPortNumber("COMx"), 0);
}

// If a name with a large number came back unmapped, it would be a relative path, and the open
// would find a file of that name in the working folder. Such a file is therefore put there, and
// ENOENT shows that the open looked for a ttyS device instead.
TEST(PortNames, ALargePortNumberNeverOpensAFileOfTheWorkingFolder) {
    TempConfigHome home;
    char cwd[PATH_MAX];
    // The working folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(home.root().c_str()), 0);
    for (const char* name : {"COM1000001:", "COM99999999999:"}) {
        const int fd = ::open(name, O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
        SerialFailure failure;
        EXPECT_EQ(Open(PortDevicePath(name), failure), nullptr) << name;
        EXPECT_EQ(failure.error, ENOENT) << name;
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(PortNames, IgnoresARelativeConfigHome) {
    TempConfigHome home;
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const char* userHome = std::getenv("HOME");
    ASSERT_NE(userHome, nullptr);
    // The relative value is passed over as if it were unset, and the folder is built from HOME
    // instead. Otherwise the links would depend on where the program was started.
    EXPECT_EQ(PortLinkFolder(), std::string(userHome) + "/.config/orvane/ports");
}

TEST(SerialPort, OpensExclusivelyAndGivesTheDeviceBackWhenClosed) {
    Pty pty;
    SerialFailure failure;
    std::unique_ptr<SerialPort> first = Open(pty.path(), failure);
    ASSERT_NE(first, nullptr);
    // flock ties its lock to the open file, not to the process, so a second open within this same
    // test is refused as well. flock itself reports EWOULDBLOCK for a held lock; callers get
    // EBUSY.
    EXPECT_EQ(Open(pty.path(), failure), nullptr);
    EXPECT_EQ(failure.error, EBUSY);
    EXPECT_STREQ(failure.call, "flock");

    // Destroying the port has to let go of the lock, or the open below would fail with EBUSY
    // again.
    first.reset();
    EXPECT_NE(Open(pty.path(), failure), nullptr);
}

TEST(SerialPort, EachFailureKeepsTheCallThatFailedAndItsErrno) {
    TempConfigHome home;
    const std::string file = home.root() + "/plain-file";
    std::ofstream(file) << "x";
    const std::string fifo = home.root() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Pty pty;
    LineSettings odd = kDashboardLine;
    // 12345 is not a standard rate. The pty gets through the steps before the speed is set, so
    // this case fails at cfsetspeed and not earlier.
    odd.baud = 12345;
    // The plain file, /dev/null and the fifo can be opened but are not terminals, so they fail at
    // the first terminal call with ENOTTY. The fifo has no other end, so that case would hang if
    // the open waited for one. The folder gives EISDIR because the port is opened for writing too.
    struct Case {
        std::string path;
        LineSettings line;
        const char* call;
        int error;
    } cases[] = {
        {"/dev/orvane-no-such-device", kDashboardLine, "open", ENOENT},
        {file, kDashboardLine, "tcgetattr", ENOTTY},
        {"/dev/null", kDashboardLine, "tcgetattr", ENOTTY},
        {fifo, kDashboardLine, "tcgetattr", ENOTTY},
        {home.root(), kDashboardLine, "open", EISDIR},
        {pty.path(), odd, "cfsetspeed", EINVAL},
    };
    for (const Case& c : cases) {
        // A new failure for each case, so that values left by the case before can't satisfy the
        // checks.
        SerialFailure failure;
        EXPECT_EQ(Open(c.path, failure, c.line), nullptr) << c.path;
        EXPECT_STREQ(failure.call, c.call) << c.path;
        EXPECT_EQ(failure.error, c.error) << c.path;
    }
    // A failed set-up gives the device back: the next open has it.
    SerialFailure failure;
    EXPECT_NE(Open(pty.path(), failure), nullptr);
}

TEST(SerialPort, SetsRawLineWithoutFlowControl) {
    Pty pty;
    SerialFailure failure;
    std::unique_ptr<SerialPort> port = Open(pty.path(), failure);
    ASSERT_NE(port, nullptr);

    // Terminal settings belong to the device, not to one descriptor, so a second descriptor can
    // read what the port has set. The flock is advisory and doesn't stop this plain open. O_NOCTTY
    // keeps the pty from becoming the controlling terminal of the test.
    const int fd = ::open(pty.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct termios tio;
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // CLOCAL makes the line ignore the modem signals, and CREAD switches the receiver on.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS | PARENB), 0u);
    // The stream is binary: with IXON set, bytes 0x11 and 0x13 would be taken as flow control, and
    // with ICRNL set, 0x0D would arrive as 0x0A.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    // With ICANON set, bytes would be held back until a line end came; with ISIG set, a 0x03 in
    // the data would raise an interrupt.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);  // with O_NONBLOCK: EAGAIN when empty, 0 only at a hang-up
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(DescribeLine(kDashboardLine), "19200 8N1");
}

TEST(SerialPort, WaitsForBytesThenReadsThemUntranslatedAndDropsWhatCameBeforeTheOpen) {
    Pty pty;
    ASSERT_TRUE(pty.Write({0x01, 0x02, 0x03}));  // queued before the open: old news
    SerialFailure failure;
    std::unique_ptr<SerialPort> port = Open(pty.path(), failure);
    ASSERT_NE(port, nullptr);
    // Each value is one that a terminal may treat specially: 0xFF is the escape byte of PARMRK,
    // 0x00 can stand for a break, 0x0D and 0x0A are line ends, and 0x11 is XON.
    ASSERT_TRUE(pty.Write({0xFF, 0x00, 0x0D, 0x0A, 0x11}));

    ASSERT_EQ(port->Wait(), SerialEvent::kReadable);
    uint8_t buffer[16] = {};
    int got = 0;
    // The five bytes may come in pieces, say three and then two, so each read goes behind what is
    // already there and is offered the room that is left. A read that finds nothing returns -1 and
    // is simply tried again.
    ASSERT_TRUE(WaitUntil([&] {
        const int n = port->Read(buffer + got, 16 - got);
        if (n > 0) got += n;
        return got >= 5;
    }));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got),
              (std::vector<uint8_t>{0xFF, 0x00, 0x0D, 0x0A, 0x11}));
    EXPECT_EQ(port->Read(buffer, 16), -1);  // nothing queued
    EXPECT_EQ(port->failure().error, EAGAIN);
    EXPECT_EQ(port->TakeLineErrors(), 0u);  // a pty counts no line errors
}

// Each way another thread ends a blocked wait, or a pacing sleep: what it then reports.
TEST(SerialPort, ABlockedWaitOrSleepEndsWhenAbortedOrWhenTheFarEndGoes) {
    struct Case {
        const char* what;
        bool sleep;  // the blocked call is Sleep rather than Wait
        std::function<void(SerialPort&, Pty&)> stop;
        SerialEvent event;
    } cases[] = {
        {"abort a wait", false, [](SerialPort& p, Pty&) { p.Abort(); }, SerialEvent::kAborted},
        {"abort a sleep", true, [](SerialPort& p, Pty&) { p.Abort(); }, SerialEvent::kAborted},
        {"the peer hangs up", false, [](SerialPort&, Pty& pty) { pty.Hangup(); },
         SerialEvent::kHungUp},
    };
    for (const Case& c : cases) {
        Pty pty;
        SerialFailure failure;
        std::unique_ptr<SerialPort> port = Open(pty.path(), failure);
        ASSERT_NE(port, nullptr);
        std::atomic<bool> started{false};
        // Declared after pty, port and started, which the lambda uses by reference. If an
        // assertion leaves the loop early, the future is destroyed first and waits for the thread
        // before those objects go.
        auto blocked = std::async(std::launch::async, [&] {
            started = true;
            // Sleep returns true when its time ran out undisturbed. That is mapped to kReadable,
            // which no sleep case expects, so a sleep that was not cut short shows up as a
            // mismatch.
            if (c.sleep)
                return port->Sleep(60'000) ? SerialEvent::kReadable : SerialEvent::kAborted;
            return port->Wait();
        });
        // The flag is set just before the blocking call, so the stop may come shortly before the
        // wait begins or during it. Both must give the same event.
        ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
        c.stop(*port, pty);
        // Ten seconds is far below the 60 seconds of the sleep, so a sleep that ignores the abort
        // fails here instead of finishing by itself.
        ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
        const SerialEvent event = blocked.get();
        if (c.event == SerialEvent::kHungUp && event == SerialEvent::kReadable) {
            // A hang-up may come as readable: the read then says end of file, or EIO.
            uint8_t byte;
            const int n = port->Read(&byte, 1);
            EXPECT_TRUE(n == 0 || (n < 0 && port->failure().error == EIO)) << c.what << " " << n;
            continue;
        }
        EXPECT_EQ(event, c.event) << c.what;
    }
    // An abort that came first holds for every wait after it.
    Pty pty;
    SerialFailure failure;
    std::unique_ptr<SerialPort> port = Open(pty.path(), failure);
    ASSERT_NE(port, nullptr);
    port->Abort();
    EXPECT_EQ(port->Wait(), SerialEvent::kAborted);
    EXPECT_FALSE(port->Sleep(60'000));
}

}  // namespace
