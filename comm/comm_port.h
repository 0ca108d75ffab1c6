// The serial connection of the main window: opens COMn, starts its reader thread, keeps the
// CommPort menu marks in step, and closes the port again. Everything here runs on the
// window's thread; the readers (comm_reader) share with it only the ReaderCore: the record's
// generation, state and progress, and the receive path into the link.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/comm_reader.h"
#include "comm/reader_core.h"
#include "link/dash_link.h"
#include "platform/menu.h"
#include "platform/serial.h"
#include "platform/ui_call.h"

// The window, as the port connection sees it.
class CommHost {
  public:
    virtual ~CommHost() = default;
    // One finished log line, without a line end. The connection has already copied it to the
    // trace.
    virtual void Log(const char* line) = 0;
    // The main window's menu bar, or null.
    virtual Menu* GetMenu() = 0;
};

// The connection record, on the window's thread. Its state, progress and generation are
// shared with the readers and live in the ReaderCore.
struct CommRecord {
    SerialHandle hPort;                         // the open port; null when none
    std::unique_ptr<CommEventThread> EventThd;  // the port's reader; null when none
    int port = 0;                               // n of the open COMn; 0 until fully open
};

// Opens a port by its device name ("COM3:"); the production one is OpenSerialPort.
using PortOpener = std::function<SerialHandle(const char* name)>;

class CommPort {
  public:
    // `uiCalls` is the hand-off the window's thread serves; while CommShutdown waits for a
    // reader it runs the reader's pending calls. Null when no window thread serves calls.
    // `link`, `host` and `uiCalls` must outlive this object; readers do not need them to.
    CommPort(DashLink& link, CommHost& host, UiCallQueue* uiCalls);
    ~CommPort();  // shuts the port down if still open, then detaches the readers
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    // How CommInit reports a failed open: with its error box (every command of the user), or
    // only in lastError() (the reconnect's retries, which must not stack boxes).
    enum class Failures { kBox, kQuiet };

    // 1: port n open with its reader running; 0: failed, none open.
    int CommInit(int n, Failures failures = Failures::kBox);
    int CommShutdown();  // always 1
    void CheckPortMenu(Menu* menu, int n);
    static void CheckMenuRange(Menu* menu, int n, int count, unsigned firstId);

    int port() const;  // m_comm.port: the open port's number, 0 when none
    // The open port's reader has left by itself (the device went away, its wait failed): the
    // connection is still open until the next CommShutdown.
    bool ReaderStopped() const;
    // The device the last CommInit opened or tried, with links followed where they lead.
    const std::string& devicePath() const { return m_devicePath; }
    // The last CommInit went through the port link COMn (no path was set for COMn).
    bool openedThroughLink() const { return m_throughLink; }
    // The error number of the last CommInit: 0 when it opened its port.
    int lastError() const { return m_lastError; }

    // From now on COMn opens `path` (a device path) instead of its link or /dev/ttyS<n-1>.
    void SetPortPath(int n, const std::string& path) { m_portPaths[n] = path; }
    const CommRecord& record() const { return m_comm; }
    const ReaderCore& reader() const { return *m_core; }

    // Every read from now on also goes to `tap` (null: none); see ReaderCore::SetReadTap.
    void SetReadTap(ReadTap* tap) { m_core->SetReadTap(tap); }

    // Seams, set before the first CommInit: how ports are opened, and the readers' clock.
    void SetPortOpener(PortOpener opener) { m_opener = std::move(opener); }
    void SetClock(CommClock clock) { m_clock = clock; }

  private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool WaitForReader(CommEventThread* reader, int timeoutMs);
    void ReapGivenUpReaders();
    int FailedOpen(int error);
    // The name to open for COMn: "COMn:", or the path set for it.
    std::string OpenName(int n) const;

    CommHost& m_host;
    UiCallQueue* const m_uiCalls;
    PortOpener m_opener = &OpenSerialPort;
    CommClock m_clock = SystemCommClock();

    std::map<int, std::string> m_portPaths;
    std::string m_devicePath;
    bool m_throughLink = false;
    int m_lastError = 0;

    CommRecord m_comm;
    const std::shared_ptr<ReaderCore> m_core;
    // Readers given up by CommShutdown, kept until their threads have ended.
    std::vector<std::unique_ptr<CommEventThread>> m_givenUp;
};
