// The dashboard's surroundings for the window benchmarks: a temporary folder that is the
// working directory and XDG_CONFIG_HOME (no product window at start-up, the given display
// rate, COM1 a pseudo-terminal), and a child process that streams frames into that terminal
// at line rate once Go() is called, one every 26 byte times at 19200 baud, each packet made
// by the given maker (by default CountingPacket). After the last frame the child stores the
// CLOCK_MONOTONIC write time and the lamp states (hex, as the latency log has them) of each,
// one frame per line, in timesPath(). One per process, on its main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// Packet k of a stream: a new switch pattern (k), new analog values, the next sequence number.
void CountingPacket(int k, uint8_t* packet);
// The 32 lamp states a packet shows, bit n for LED n, as the latency log records them.
uint32_t LampStates(const uint8_t* packet);

class LineFeed {
  public:
    static constexpr double kFrameSeconds = 26 * 10 / 19200.0;  // 2 sync + 24 bytes, 10 bits each

    using PacketMaker = std::function<void(int k, uint8_t* packet)>;

    // Sets everything up and forks the writer, which waits for Go(). False on failure.
    bool Start(int frames, int skipFrames, const PacketMaker& makePacket = CountingPacket);
    bool Go();
    // Waits for the writer to end and closes the terminal.
    void Finish();
    // Ends the writer at once, without its times, and closes the terminal: for a stream that
    // nobody reads to its end, whose writer would wait for room in the terminal.
    void Stop();
    // Removes the folder and everything in it.
    void Remove();

    const std::string& dir() const { return m_dir; }
    std::string timesPath() const { return m_dir + "/writes.log"; }
    // The terminal's side that the dashboard opens as COM1.
    const std::string& slavePath() const { return m_slavePath; }

  private:
    std::string m_dir;
    std::string m_slavePath;
    int m_master = -1;
    int m_keepSlave = -1;  // so the writer's writes never fail for want of a reader
    int m_go = -1;
    pid_t m_writer = -1;
};

// This process's CPU time (user + system) in seconds.
double CpuSeconds();
// The CPU time of process `pid` so far, the sum of its threads' (threads that have ended no
// longer count: take it over a span in which the process starts or ends none); -1 when it
// cannot be read.
double ProcessCpuSeconds(pid_t pid);
// The CPU time of thread `tid` of process `pid` so far, from the scheduler's count in /proc
// (nanoseconds); -1 when it cannot be read.
double ThreadCpuSeconds(pid_t pid, pid_t tid);
// A "/proc/PID/status" figure in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
long ProcStatusKb(const char* field, const std::string& pid = "self");
