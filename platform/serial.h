// A serial port with the shape of the Windows communications calls the port connection and
// its reader are written against: open exclusively, line settings from a definition text,
// an event mask with a blocking event wait, a status query, read, purge and close.
//
// The interface is backend-neutral; serial_posix.cpp supplies the termios/poll backend.
// Ports are shared objects: whoever uses a port holds a std::shared_ptr to it, and the
// descriptor is released when the last holder lets go. Close() ends the port for everyone at
// once (every later call fails with EBADF and a pending wait returns) without freeing the
// descriptor under a thread that may still be inside a call.
//
// Threads: one reader calls WaitCommEvent, ClearCommError and ReadFile; any other thread may
// call SetCommMask, PurgeComm and Close at the same time. Failures return false and leave
// the error number (an errno value) in SerialLastError() of the calling thread.
#pragma once

#include <cstdint>
#include <memory>

// Event flags of the event mask and of a wait's result.
inline constexpr uint32_t EV_RXCHAR = 0x0001;
inline constexpr uint32_t EV_RXFLAG = 0x0002;
inline constexpr uint32_t EV_TXEMPTY = 0x0004;
inline constexpr uint32_t EV_ERR = 0x0080;

// Line-error flags of the status query.
inline constexpr uint32_t CE_RXOVER = 0x0001;
inline constexpr uint32_t CE_OVERRUN = 0x0002;
inline constexpr uint32_t CE_RXPARITY = 0x0004;
inline constexpr uint32_t CE_FRAME = 0x0008;
inline constexpr uint32_t CE_BREAK = 0x0010;

// Purge flags. An abort flag ends the pending event wait, or the next one when none is
// pending, with no events.
inline constexpr uint32_t PURGE_TXABORT = 0x0001;
inline constexpr uint32_t PURGE_RXABORT = 0x0002;
inline constexpr uint32_t PURGE_TXCLEAR = 0x0004;
inline constexpr uint32_t PURGE_RXCLEAR = 0x0008;

inline constexpr uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3,
                         SPACEPARITY = 4;
inline constexpr uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr uint32_t DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1,
                          DTR_CONTROL_HANDSHAKE = 2;
inline constexpr uint32_t RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1,
                          RTS_CONTROL_HANDSHAKE = 2, RTS_CONTROL_TOGGLE = 3;

// Line settings.
struct DCB {
    uint32_t DCBlength;
    uint32_t BaudRate;
    uint32_t fBinary : 1;
    uint32_t fParity : 1;
    uint32_t fOutxCtsFlow : 1;
    uint32_t fOutxDsrFlow : 1;
    uint32_t fDtrControl : 2;
    uint32_t fDsrSensitivity : 1;
    uint32_t fTXContinueOnXoff : 1;
    uint32_t fOutX : 1;
    uint32_t fInX : 1;
    uint32_t fErrorChar : 1;
    uint32_t fNull : 1;
    uint32_t fRtsControl : 2;
    uint32_t fAbortOnError : 1;
    uint32_t fDummy2 : 17;
    uint16_t wReserved;
    uint16_t XonLim;
    uint16_t XoffLim;
    uint8_t ByteSize;
    uint8_t Parity;
    uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    uint16_t wReserved1;
};
static_assert(sizeof(DCB) == 28);

struct COMMTIMEOUTS {
    uint32_t ReadIntervalTimeout;
    uint32_t ReadTotalTimeoutMultiplier;
    uint32_t ReadTotalTimeoutConstant;
    uint32_t WriteTotalTimeoutMultiplier;
    uint32_t WriteTotalTimeoutConstant;
};

// Queue sizes of the driver, in bytes; 0 means "not known" for a current size and "no fixed
// maximum" for a maximum.
struct COMMPROP {
    uint32_t dwCurrentTxQueue;
    uint32_t dwMaxTxQueue;
    uint32_t dwCurrentRxQueue;
    uint32_t dwMaxRxQueue;
};

struct COMSTAT {
    uint32_t cbInQue;   // bytes received and not yet read
    uint32_t cbOutQue;  // bytes written and not yet sent
};

// Fills `dcb` from a definition such as "baud=19200 parity=N data=8 stop=1". Fields the text
// does not name keep their values. False (EINVAL) for a key or value it does not know.
bool BuildCommDCB(const char* definition, DCB* dcb);

// The error number of the calling thread's last failed serial call.
int SerialLastError();

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Sizes of the driver's queues.
    virtual bool GetCommProperties(COMMPROP* properties) = 0;
    // Asks for queue sizes; fails where the driver's queues cannot be sized.
    virtual bool SetupComm(uint32_t rxQueue, uint32_t txQueue) = 0;
    virtual bool SetCommState(const DCB& dcb) = 0;
    virtual bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    // Replaces the event mask. An empty mask makes a pending WaitCommEvent return at once
    // with no events.
    virtual bool SetCommMask(uint32_t mask) = 0;
    // Blocks until an event of the mask occurs; *events gets the events seen (0 when the
    // mask was emptied or the wait aborted by a purge). Fails when the device is gone
    // (EIO) or the port was closed (EBADF).
    virtual bool WaitCommEvent(uint32_t* events) = 0;
    // Returns and clears the line-error flags gathered since the last call, and the queues.
    virtual bool ClearCommError(uint32_t* errors, COMSTAT* status) = 0;
    // Reads up to `count` bytes within the read timeouts; *read gets the number read.
    virtual bool ReadFile(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual bool PurgeComm(uint32_t flags) = 0;
    // Ends the port for every holder; the exclusive claim on the device is given back at
    // once. A second Close fails with EBADF.
    virtual bool Close() = 0;
};

using SerialHandle = std::shared_ptr<SerialPort>;

// Opens a port for reading and writing, exclusively. `name` is "COMn:" (mapped through
// port_names.h) or a device path. Null on failure, with SerialLastError() set; a device held
// by another program fails with EBUSY, and anything that is not a terminal device (a regular
// file, /dev/null, a FIFO) with ENOTTY.
SerialHandle OpenSerialPort(const char* name);
