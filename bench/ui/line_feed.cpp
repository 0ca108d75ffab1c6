#include "bench/ui/line_feed.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "link/dash_packet.h"

namespace {

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// write may take only part of the buffer, so the loop goes on from the first unsent byte; an error
// drops the rest.
void WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

[[noreturn]] void RunWriter(int master, int go, int frames, const LineFeed::PacketMaker& makePacket,
                            const std::string& timesPath) {
    char byte;
    if (read(go, &byte, 1) != 1) _exit(1);
    std::vector<int64_t> written(frames);
    std::vector<uint32_t> states(frames);
    const int64_t start = NowNs();
    for (int k = 0; k < frames; ++k) {
        // Due times count from the start, not from the last wake-up, so a late frame does not
        // shift the later ones: frame 2 is due 27,083,333 ns after the start.
        const int64_t due = start + static_cast<int64_t>(k * LineFeed::kFrameSeconds * 1e9);
        timespec at{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        uint8_t frame[2 + kPacketSize] = {0xFF, 0xFF};
        makePacket(k, frame + 2);
        WriteAll(master, frame, sizeof frame);
        written[k] = NowNs();
        states[k] = LampStates(frame + 2);
    }
    FILE* out = std::fopen(timesPath.c_str(), "w");
    if (out != nullptr) {
        for (int k = 0; k < frames; ++k)
            std::fprintf(out, "%lld %08x\n", static_cast<long long>(written[k]), states[k]);
        std::fclose(out);
    }
    // _exit skips the exit handlers and stdio buffers that fork copied from the parent; fclose has
    // already flushed the log.
    _exit(0);
}

}  // namespace

void CountingPacket(int k, uint8_t* p) {
    std::memset(p, 0, kPacketSize);
    // The 16 switch bits hold k modulo 65,536: k = 300 gives 44 here and 1 in the next byte.
    p[kSwitches1to8] = static_cast<uint8_t>(k & 0xFF);
    p[kSwitches9to16] = static_cast<uint8_t>((k >> 8) & 0xFF);
    // Analog values stay below 200, so no payload holds two adjacent 0xFF.
    for (int a = 0; a < 7; ++a) p[2 * a] = static_cast<uint8_t>((k + a) % 200);
    for (int i : {16, 18, 19, 20, 21, 22}) p[i] = static_cast<uint8_t>((k + i) % 200);
    p[kBattery] = static_cast<uint8_t>(100 + k % 50);
    p[kTeamLow] = 42;
    p[kChannel] = 5;
    p[kSequence] = static_cast<uint8_t>(k);
    SealPacket(p);
}

uint32_t LampStates(const uint8_t* p) {
    // The cast in the last term matters: a byte with its top bit set, promoted to int, would not
    // fit once shifted by 24.
    return p[kStatusBits] | p[kFeedbackBits] << 8 | p[kSwitches1to8] << 16 |
           uint32_t{p[kSwitches9to16]} << 24;
}

bool LineFeed::Start(int frames, int skipFrames, const PacketMaker& makePacket) {
    char dir[] = "/tmp/orvane-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    m_dir = dir;
    setenv("XDG_CONFIG_HOME", dir, 1);
    mkdir((m_dir + "/orvane").c_str(), 0700);
    mkdir((m_dir + "/orvane/ports").c_str(), 0700);
    if (chdir(dir) != 0) return false;
    std::ofstream(m_dir + "/orvane/registry.reg")
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvane]\r\n"
           "\"DontShowWelcomeVersion\"=dword:00000002\r\n";
    // The same for a dashboard that keeps its preferences in orvane.conf.
    std::ofstream(m_dir + "/orvane/orvane.conf") << "[General]\nDontShowWelcomeVersion=2\n";
    std::ofstream("orvane.cfg") << "[Display]\r\nSkipFrames=" << skipFrames
                                << "\r\n[Comm]\r\nPort=1\r\n";

    // Close-on-exec: a dashboard run as a program of its own holds none of them.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return false;
    m_slavePath = ptsname(m_master);
    m_keepSlave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (symlink(m_slavePath.c_str(), (m_dir + "/orvane/ports/COM1").c_str()) != 0) return false;
    int goPipe[2];
    if (pipe2(goPipe, O_CLOEXEC) != 0) return false;
    m_writer = fork();
    if (m_writer < 0) return false;
    if (m_writer == 0) RunWriter(m_master, goPipe[0], frames, makePacket, timesPath());
    close(goPipe[0]);
    m_go = goPipe[1];
    return true;
}

bool LineFeed::Go() { return write(m_go, "g", 1) == 1; }

void LineFeed::Finish() {
    int status = 0;
    // The wait precedes the closing because the child may still be sending frames. With the fields
    // reset, a second call does nothing.
    if (m_writer > 0) waitpid(m_writer, &status, 0);
    m_writer = -1;
    for (int* fd : {&m_go, &m_keepSlave, &m_master}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void LineFeed::Stop() {
    if (m_writer > 0) kill(m_writer, SIGKILL);
    Finish();
}

void LineFeed::Remove() {
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
}

// Covers all threads of this process, ended ones included, but not the forked writer.
double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds(pid_t pid, pid_t tid) {
    // The scheduler's own count, in nanoseconds: /proc's user and system times come in
    // 10 ms ticks, too coarse for a thread that runs a fraction of a percent.
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                            "/schedstat");
    long long runNs = -1;
    // Only the first number is read, the time spent running; -1 keeps a failure apart from a true
    // zero.
    if (!(schedstat >> runNs) || runNs < 0) return -1;
    return runNs / 1e9;
}

double ProcessCpuSeconds(pid_t pid) {
    std::error_code error;
    double seconds = 0;
    bool any = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const double thread =
            ThreadCpuSeconds(pid, static_cast<pid_t>(std::atoi(task.path().filename().c_str())));
        // A thread can end between the listing and this read; it is skipped, and only a process
        // without a readable thread gives -1.
        if (thread < 0) continue;
        seconds += thread;
        any = true;
    }
    return any ? seconds : -1;
}

long ProcStatusKb(const char* field, const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field has to begin the line; strtol then skips the blanks and stops at the unit, so
        // "VmRSS: 5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}
