// A serial port that is only listened to: opened exclusively with its line settings, a wait
// for bytes, line errors or an abort, a read of what is queued, and the line-error counts.
// Closing is the destructor, which gives the device back to other programs at once.
//
// The interface is backend-neutral; serial_posix.cpp supplies the termios/poll/eventfd one.
//
// Threads: one reader thread calls Wait, Read, TakeLineErrors and Sleep; Abort may come from
// any thread at any time. Destroy the port once the reader no longer uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// How the line is driven: baud rate, data bits, parity and stop bits.
struct LineSettings {
    uint32_t baud = 19200;
    int dataBits = 8;   // 5..8
    char parity = 'N';  // 'N'one, 'O'dd, 'E'ven, 'M'ark, 'S'pace
    int stopBits = 1;   // 1 or 2
};

// The dashboard stream's line: 19200 baud, 8 data bits, no parity, 1 stop bit.
inline constexpr LineSettings kDashboardLine{};

// "19200 8N1".
std::string DescribeLine(const LineSettings& line);

// Line errors the device counted, as flags.
enum LineError : uint32_t {
    kLineBufferOverrun = 0x0001,  // the driver's buffer overflowed
    kLineOverrun = 0x0002,        // the UART's receiver overran
    kLineParity = 0x0004,
    kLineFraming = 0x0008,
    kLineBreak = 0x0010,
};

// What failed, kept where it failed: the system call and its errno.
struct SerialFailure {
    const char* call = "";  // "open", "tcsetattr", "flock", "read", "poll", ...
    int error = 0;          // errno value
};

enum class SerialEvent {
    kReadable,    // bytes are queued
    kLineErrors,  // the device counted line errors (TakeLineErrors tells which)
    kAborted,     // Abort() was called
    kHungUp,      // the device went away (unplugged, the far end of a pty closed)
    kFailed,      // the wait itself failed; failure() tells why
};

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Blocks until one of the events above; an abort is reported before anything else.
    virtual SerialEvent Wait() = 0;
    // Reads what is queued now, up to `size` bytes, without waiting: the number read; 0 at
    // end of file (the device hung up); -1 when the read failed (failure(); EAGAIN: nothing
    // was queued after all).
    virtual int Read(uint8_t* buffer, int size) = 0;
    // The line errors counted since the last call (LineError flags), looked at no more than a
    // few times a second; 0 where the device counts none.
    virtual uint32_t TakeLineErrors() = 0;
    // Sleeps `ms` milliseconds unless aborted (0: no sleep, only the look); false once Abort()
    // has been called.
    virtual bool Sleep(int ms) = 0;
    // Any thread: ends the pending and every later Wait and Sleep at once.
    virtual void Abort() = 0;
    // The last failure of Wait or Read.
    virtual SerialFailure failure() const = 0;
};

// Opens the device at `path` for reading, exclusively (TIOCEXCL, and an advisory lock that
// also holds against root), sets it raw to `line` with no flow control and DTR and RTS off, and
// discards what was queued before. Null on failure, with `failure` set: a device held by
// another program fails with EBUSY, anything that is not a terminal (a regular file,
// /dev/null, a FIFO) with ENOTTY.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, const LineSettings& line,
                                           SerialFailure& failure);
