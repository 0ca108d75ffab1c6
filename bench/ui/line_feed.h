// The dashboard's surroundings for the window benchmarks: a temporary folder that is the
// working directory and XDG_CONFIG_HOME (no product window at start-up, the given display
// rate, COM1 a pseudo-terminal), and a child process that streams frames into that terminal
// at line rate once Go() is called, one every 26 byte times at 19200 baud, each with a new
// switch pattern (the frame's number), new analog values and the next sequence number. After
// the last frame the child stores the CLOCK_MONOTONIC write time of each, one per line, in
// timesPath(). One per process, on its main thread.
#pragma once

#include <sys/types.h>

#include <string>

class LineFeed {
  public:
    static constexpr double kFrameSeconds = 26 * 10 / 19200.0;  // 2 sync + 24 bytes, 10 bits each

    // Sets everything up and forks the writer, which waits for Go(). False on failure.
    bool Start(int frames, int skipFrames);
    bool Go();
    // Waits for the writer to end and closes the terminal.
    void Finish();
    // Removes the folder and everything in it.
    void Remove();

    const std::string& dir() const { return m_dir; }
    std::string timesPath() const { return m_dir + "/writes.log"; }

  private:
    std::string m_dir;
    int m_master = -1;
    int m_keepSlave = -1;  // so the writer's writes never fail for want of a reader
    int m_go = -1;
    pid_t m_writer = -1;
};

// This process's CPU time (user + system) in seconds.
double CpuSeconds();
// A "/proc/self/status" figure in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
long ProcStatusKb(const char* field);
