// Test doubles for ports: a pseudo-terminal standing in for a serial device, a temporary
// config folder that maps COMn to it, a device list with no devices, the simulator's clean
// frames, and a bounded wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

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
    void UnmapPort(int n);
    const std::string& root() const { return m_root; }

  private:
    std::string m_root;
    std::string m_saved;
    bool m_hadSaved = false;
};

// A machine with no serial devices and no hot-plug: what a session test gives its device
// chooser, so that no real device is ever listed.
class NoDevices : public SerialDeviceSource {
  public:
    std::vector<SerialDeviceInfo> List() override { return {}; }
    int EventFd() override { return -1; }
    bool TakeEvents() override { return false; }
    bool Announces(const std::string&) override { return false; }
};

// n clean frames from the simulator's demo stream, starting at frame `first`.
std::vector<uint8_t> DemoFrames(uint64_t first, uint64_t n);
