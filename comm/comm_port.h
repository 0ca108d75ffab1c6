// The serial connection of the main window: opens COMn, starts its reader thread, keeps the
// CommPort menu marks in step, and closes the port again. Everything here runs on the
// window's thread; the reader thread (comm_reader) shares only the atomics of m_comm and
// the receive path, which it enters through ReceiveBytes/ReceiveError.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/comm_reader.h"
#include "link/dash_link.h"
#include "platform/menu.h"
#include "platform/serial.h"
#include "platform/ui_call.h"

// The window, as the port connection sees it.
class CommHost {
  public:
    virtual ~CommHost() = default;
    // One finished log line, without a line end; may be called on the window's thread or a
    // reader thread. The connection has already copied it to the trace.
    virtual void Log(const char* line) = 0;
    // The main window's menu bar, or null.
    virtual Menu* GetMenu() = 0;
};

// The connection record. Written on the window's thread except where noted.
struct CommRecord {
    SerialHandle hPort;                         // the open port; null when none
    std::unique_ptr<CommEventThread> EventThd;  // the port's reader; null when none
    std::atomic<int32_t> state{0};              // reader's step; written by the reader
    std::atomic<int32_t> progress{0};           // passes of all readers; written by them
    int port = 0;                               // n of the open COMn; 0 until fully open
    std::atomic<int32_t> generation{0};         // stop counter; read by the reader
};

// Opens a port by its device name ("COM3:"); the production one is OpenSerialPort.
using PortOpener = SerialHandle (*)(const char* name);

class CommPort {
  public:
    // `uiCalls` is the hand-off the window's thread serves; while CommShutdown waits for a
    // reader it runs the reader's pending calls. Null when no window thread serves calls.
    // `link` and `host` must outlive this object.
    CommPort(DashLink& link, CommHost& host, UiCallQueue* uiCalls);
    ~CommPort();  // shuts the port down if still open
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    int CommInit(int n);  // 1: port n open with its reader running; 0: failed, none open
    int CommShutdown();   // always 1
    void CheckPortMenu(Menu* menu, int n);
    static void CheckMenuRange(Menu* menu, int n, int count, unsigned firstId);

    int port() const;  // m_comm.port: the open port's number, 0 when none
    const CommRecord& record() const { return m_comm; }

    // Seams, set before the first CommInit: how ports are opened, and the readers' clock.
    void SetPortOpener(PortOpener opener) { m_opener = opener; }
    void SetClock(CommClock clock) { m_clock = clock; }

    // Reader's thread: the receive path, serialised between readers. A reader whose turn is
    // over (a newer reader was started) frames nothing more.
    void ReceiveBytes(int32_t readerGeneration, uint32_t count, const uint8_t* bytes);
    void ReceiveError(int32_t readerGeneration, uint32_t errors);

  private:
    friend unsigned CommEventHandler(CommPort* window, CommEventThread* self);

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool WaitForReader(CommEventThread* reader, int timeoutMs);
    void ReapGivenUpReaders();
    int FailedOpen();

    DashLink& m_link;
    CommHost& m_host;
    UiCallQueue* const m_uiCalls;
    PortOpener m_opener = &OpenSerialPort;
    CommClock m_clock = SystemCommClock();

    CommRecord m_comm;
    // Readers given up by CommShutdown, kept until their threads have ended.
    std::vector<std::unique_ptr<CommEventThread>> m_givenUp;

    std::mutex m_rxMutex;               // held by a reader for each receive step
    std::atomic<int32_t> m_rxTurn{-1};  // generation of the newest reader; set here
};
