// Whether a device, or any file, is open in another live process, and which one: for the port
// links the simulator and replay publish, which must not take over a link whose device is in
// use. The answer comes from the kernel's table of open files (/proc/<pid>/fd), so it holds
// for every program, the dashboard and a terminal too, and cannot go stale: a process that has
// died holds nothing. Only processes whose descriptors this user may see are found. Stateless;
// any thread.
#pragma once

#include <sys/types.h>

#include <string>

struct DeviceHolder {
    pid_t pid = 0;        // 0: in use, but by a process this user cannot see
    std::string command;  // its name (/proc/<pid>/comm), when pid is set
};

// True when `path` (followed through symbolic links) exists and is open in a process other
// than this one; `holder` then names one. A pseudo-terminal's slave (/dev/pts/N) exists only
// while some process holds its master open, so such a path is always in use; its holder is
// the process with the master or the slave open.
bool FindDeviceHolder(const std::string& path, DeviceHolder& holder);
