// CPU time of a process, to the nanosecond: the sum over its threads of the time the
// scheduler ran them (/proc/PID/task/*/schedstat), so shares of a few thousandths of a core
// show over a short run. Threads that have ended no longer count: read it while the process
// runs steadily. Also: starting a program to measure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

int64_t ProcessCpuNs(pid_t pid);
// The same for the process's threads named `name` (pthread_setname_np) only.
int64_t ThreadsCpuNs(pid_t pid, const std::string& name);
// Monotonic clock, ns.
int64_t NowNs();
// "0.123% of a core".
std::string CoreShare(int64_t cpuNs, int64_t wallNs);
// Starts args[0] with `args` and its standard output thrown away; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args);
