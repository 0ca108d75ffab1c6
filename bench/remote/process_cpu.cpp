/*
 * Reads per-thread run times from /proc and starts the programs to be measured. The CPU figures
 * are running totals, so a caller samples them and the clock before and after an interval, then
 * gives CoreShare the two differences.
 */
#include "bench/remote/process_cpu.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace {

// A null `name` counts every thread. -1 means the task folder could not be opened; no matching
// thread gives 0.
int64_t TasksCpuNs(pid_t pid, const std::string* name) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int64_t total = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (name != nullptr) {
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string taskName;
            if (!std::getline(comm, taskName) || taskName != *name) continue;
        }
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        // The first field is nanoseconds run; a thread gone since readdir fails the read and adds
        // nothing.
        if (in >> ns) total += ns;
    }
    ::closedir(dir);
    return total;
}

}  // namespace

int64_t ProcessCpuNs(pid_t pid) { return TasksCpuNs(pid, nullptr); }

int64_t ThreadsCpuNs(pid_t pid, const std::string& name) { return TasksCpuNs(pid, &name); }

int64_t NowNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

std::string CoreShare(int64_t cpuNs, int64_t wallNs) {
    char text[64];
    // 3 ms of CPU over 1 s gives 0.300%; several busy threads can pass 100%.
    std::snprintf(
        text, sizeof text, "%.3f%% of a core",
        wallNs > 0 ? 100.0 * static_cast<double>(cpuNs) / static_cast<double>(wallNs) : 0.0);
    return text;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path. The caller reaps the child.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
