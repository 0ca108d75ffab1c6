// Per-thread figures of another process for the window benchmarks: its threads with their
// names, how often each has gone to sleep (voluntary context switches, so one per wake) and
// the CPU time each has used, from /proc; and the system calls chosen threads make over a span,
// counted by `perf stat` on the raw_syscalls:sys_enter tracepoint, which costs the threads nothing
// measurable (strace would stop them at every call).
//
// One thread of the benchmark uses a SyscallCount; it forks perf and reads its output.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct ThreadSample {
    pid_t tid = 0;
    std::string name;  // /proc/PID/task/TID/comm
    long voluntary = 0;
    long involuntary = 0;
    double cpuSeconds = 0;  // user + system time so far
};

// The threads of `pid` as they are now; empty when the process is gone.
std::vector<ThreadSample> SampleThreads(pid_t pid);
// The sample of `tid` in `samples`; null when it is not there.
const ThreadSample* FindThread(const std::vector<ThreadSample>& samples, pid_t tid);

class SyscallCount {
  public:
    SyscallCount() = default;
    ~SyscallCount();  // stops perf if it still runs
    SyscallCount(const SyscallCount&) = delete;
    SyscallCount& operator=(const SyscallCount&) = delete;

    // Starts counting the system calls of `tids` into a file in `dir`; false when perf
    // cannot be started (not installed). Counting begins a moment later: perf opens its
    // counters after it has started, which Start waits for (bounded).
    bool Start(const std::vector<pid_t>& tids, const std::string& dir);
    // Stops counting: the calls each thread made since Start, by thread ID; empty when perf
    // counted nothing (missing, or not allowed to trace: see perf_event_paranoid).
    std::map<pid_t, long> Stop();

  private:
    pid_t m_perf = -1;
    std::string m_out;
};
