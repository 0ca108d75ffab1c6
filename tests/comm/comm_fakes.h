// Test doubles for the serial layer and the port connection: a pseudo-terminal standing in
// for a serial device, a temporary config folder that maps COMn to it, a recording window
// (log lines and menu marks) and a recording sink; the trace capture and the scripted box
// answerer come from tests/support.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/diag.h"
#include "comm/comm_port.h"
#include "link/dash_sink.h"
#include "platform/menu.h"
#include "tests/support/diag_doubles.h"

// Polls `condition` until it holds or `timeout` has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A pseudo-terminal: the test writes into the master; the slave is the "device". One slave
// descriptor stays open so writes never fail before the port is opened.
class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& path() const { return m_path; }
    // Writes all bytes, waiting while the slave's queue is full; false once the pty is gone
    // or `stop` is raised.
    bool Write(const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop = nullptr);
    // What the device side wrote that has arrived at the master so far.
    std::string ReadAvailable();
    // The far end goes away: master and the harness's slave descriptor are closed.
    void Hangup();

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// XDG_CONFIG_HOME pointed at a fresh temporary folder for the test's lifetime.
class TempConfigHome {
  public:
    TempConfigHome();
    ~TempConfigHome();
    // $XDG_CONFIG_HOME/orvane/ports/COMn -> target.
    void MapPort(int n, const std::string& target);
    const std::string& root() const { return m_root; }

  private:
    std::string m_root;
    std::string m_saved;
    bool m_hadSaved = false;
};

// Records "radio <first> <last> <check>" and "check <id> <flags>".
class RecordingMenu : public Menu {
  public:
    int CheckMenuRadioItem(unsigned first, unsigned last, unsigned check, unsigned flags) override;
    int CheckMenuItem(unsigned id, unsigned flags) override;
    std::vector<std::string> Calls();
    void Clear();

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class RecordingHost : public CommHost {
  public:
    void Log(const char* line) override;
    Menu* GetMenu() override { return &menu; }
    std::vector<std::string> Lines();
    void Clear();
    int Count(const std::string& line);

    RecordingMenu menu;

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Records display operations as text lines; safe to read while a reader writes.
class RecordingSink : public DashSink {
  public:
    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
    void Log(const char* line) override;
    void SetStatsText(const char*) override {}
    std::vector<std::string> Events();
    // Highest number of threads seen inside the sink at once.
    int maxInside() const { return m_maxInside.load(); }

  protected:
    void Record(std::string event);

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_maxInside{0};
};

// orvane-tool run with its standard input and output on pipes of the test's, and its
// standard error on `err` (the test's own when -1). Killed at the end if still running.
class ToolProcess {
  public:
    explicit ToolProcess(const std::vector<std::string>& args, int err = -1);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Write(const std::string& bytes);
    void CloseInput();
    // Reads standard output until it holds `size` bytes, or until it ends or nothing came
    // for `quietMs`.
    std::string Read(std::size_t size, int quietMs = 10000);
    // One line of standard output, without its line end ("" when none came in `quietMs`).
    std::string ReadLine(int quietMs = 10000);
    void Signal(int signal);
    // The exit status, or -1 when it did not exit normally.
    int Wait();

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

// n clean frames from the simulator's demo stream, starting at frame `first`.
std::vector<uint8_t> DemoFrames(uint64_t first, uint64_t n);
