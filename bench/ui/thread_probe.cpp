/*
 * Takes per-thread figures from /proc and counts system calls with perf as a child process.
 * SampleThreads gives running totals, so a rate needs two samples, matched by thread with
 * FindThread. SyscallCount runs perf from Start to Stop and gets the counts through a file: Start
 * waits for the first text in it, and Stop interrupts perf, waits for its end and parses what it
 * wrote.
 */
#include "bench/ui/thread_probe.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/ui/line_feed.h"

namespace {

long StatusField(const std::string& path, const char* field) {
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        // The match has to be at position 0, as "voluntary_ctxt_switches:" also occurs inside the
        // nonvoluntary line.
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}

bool FileHasText(const std::string& path) {
    std::error_code error;
    // On failure file_size returns the largest value, which is above 0, so the error has to be
    // tested too.
    return std::filesystem::file_size(path, error) > 0 && !error;
}

}  // namespace

std::vector<ThreadSample> SampleThreads(pid_t pid) {
    std::vector<ThreadSample> threads;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSample sample;
        sample.tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, sample.name);
        const std::string status = (task.path() / "status").string();
        sample.voluntary = StatusField(status, "voluntary_ctxt_switches:");
        sample.involuntary = StatusField(status, "nonvoluntary_ctxt_switches:");
        sample.cpuSeconds = ThreadCpuSeconds(pid, sample.tid);
        // A thread that ended during the listing has no status left to read and is dropped; a kept
        // one may still have -1 as cpuSeconds.
        if (sample.tid > 0 && sample.voluntary >= 0) threads.push_back(sample);
    }
    return threads;
}

const ThreadSample* FindThread(const std::vector<ThreadSample>& samples, pid_t tid) {
    for (const ThreadSample& sample : samples) {
        if (sample.tid == tid) return &sample;
    }
    return nullptr;
}

SyscallCount::~SyscallCount() { Stop(); }

bool SyscallCount::Start(const std::vector<pid_t>& tids, const std::string& dir) {
    if (tids.empty() || m_perf > 0) return false;
    std::string list;
    for (pid_t tid : tids) {
        if (!list.empty()) list += ',';
        list += std::to_string(tid);
    }
    m_out = dir + "/perf-syscalls.csv";
    // A file left by an earlier run would pass for perf's first output.
    std::filesystem::remove(m_out);
    m_perf = fork();
    if (m_perf < 0) return false;
    if (m_perf == 0) {
        // Its own process group, so a terminal's Ctrl-C reaches the benchmark, which stops it.
        setpgid(0, 0);
        execlp("perf", "perf", "stat", "--per-thread", "-x,", "-e", "raw_syscalls:sys_enter", "-t",
               list.c_str(), "-o", m_out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // perf writes its first line once its counters are open.
    for (int waited = 0; waited < 3000; waited += 5) {
        if (FileHasText(m_out)) return true;
        int status = 0;
        if (waitpid(m_perf, &status, WNOHANG) == m_perf) {
            // perf has been reaped here, also when exec failed and the child left with 127;
            // clearing m_perf keeps Stop from signalling a process number that may be reused.
            m_perf = -1;
            return false;
        }
        usleep(5000);
    }
    // After about 3 s without output perf counts as started; Stop is still needed to end it.
    return true;
}

std::map<pid_t, long> SyscallCount::Stop() {
    std::map<pid_t, long> counts;
    if (m_perf <= 0) return counts;
    kill(m_perf, SIGINT);  // perf prints its counts when interrupted
    int status = 0;
    waitpid(m_perf, &status, 0);
    m_perf = -1;
    // "name-TID,count,,raw_syscalls:sys_enter,..." per thread; "<not counted>" for a thread
    // that made none.
    std::ifstream in(m_out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string thread;
        std::string count;
        if (!std::getline(fields, thread, ',') || !std::getline(fields, count, ',')) continue;
        // Thread names can hold dashes themselves, so the last one counts: "io-read-4711" gives
        // 4711.
        const size_t dash = thread.rfind('-');
        if (dash == std::string::npos) continue;
        const auto tid = static_cast<pid_t>(std::atoi(thread.c_str() + dash + 1));
        counts[tid] = count.find_first_not_of("0123456789") == std::string::npos && !count.empty()
                          ? std::atol(count.c_str())
                          : 0;
    }
    return counts;
}
