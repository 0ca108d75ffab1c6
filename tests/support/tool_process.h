// orvane-tool as a child process of a test, for the tests of its verbs end to end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
    // True once the process holds `path` open (one of its descriptors leads to it).
    bool HasOpen(const std::string& path) const;
    // The exit status, or -1 when it did not exit normally.
    int Wait();

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};
