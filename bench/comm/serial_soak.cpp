// Soak benchmark of the serial path: simulated frames over a pseudo-terminal into the serial
// source, its reader thread and the link, with a sink that draws nothing. Prints, per phase, frames
// per second accepted, frames lost, CPU seconds per 1000 frames of the receiving side, the
// peak resident size, and the time switching and stopping take while frames stream.
//
//   bench_serial_soak [--frames N] [--line-seconds S] [--switches N]
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/diag.h"
#include "comm/port_open.h"
#include "link/dash_link.h"
#include "platform/port_names.h"
#include "platform/raw_termios.h"
#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the session's receive path does, without a session.
class LinkReceiver : public ReadReceiver {
  public:
    // m_sink is declared before m_link, so it is already built when the link's constructor
    // receives it and is destroyed after the link.
    LinkReceiver() : m_link(m_sink) {}
    void OnRead(const SourceRead& read) override {
        m_link.NoteRead(read.count);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    // A source that ends early is not reported here; it shows up as missing frames once WaitFor
    // reaches its time bound.
    void OnSourceEnded(const SourceEnd&) override {}
    DashLink& link() { return m_link; }

  private:
    NullSink m_sink;
    DashLink m_link;
};

// Drops trace text. main installs it before any port opens, so tracing does not mix with the
// printed figures.
void QuietTrace(const char*, std::size_t) {}

// User plus system time. `who` decides the scope: RUSAGE_SELF covers the whole process,
// RUSAGE_THREAD just the calling thread. For example, 1.25 s user and 0.5 s system give 1.75.
double ThreadCpuSeconds(int who) {
    struct rusage usage;
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark for the process so far, so the one
// figure printed at the end covers all phases.
long PeakRssKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A clock on which every pass takes longer than the pacing: the reader never sleeps.
int64_t UnpacedNs() {
    // Each call moves the clock on by 30 ms, more than the 25 ms pacing: the calls return 0,
    // 30'000'000, 60'000'000 and so on. It is atomic because it is shared state that a reader
    // thread advances.
    static std::atomic<int64_t> now{0};
    return now.fetch_add(30'000'000);
}
int64_t RealNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// COMn opened as the dashboard opens it, with its reader started into `receiver`.
std::unique_ptr<SerialSource> StartPort(int n, ReadReceiver& receiver, bool paced) {
    const std::string name = "COM" + std::to_string(n);
    PortOpening opening = OpenPort(name);
    if (opening.source == nullptr) return nullptr;
    std::unique_ptr<SerialSource> source = std::move(opening.source);
    if (!paced) {
        // The same port again, on the clock that never lets the reader sleep.
        source.reset();
        // The first source is closed by now, so the device is opened again with no other source of
        // ours holding it.
        SerialFailure failure;
        std::unique_ptr<SerialPort> port =
            OpenSerialPort(PortDevicePath(name.c_str()), kDashboardLine, failure);
        if (port == nullptr) return nullptr;
        // Only the first of the two clock functions is replaced; the second stays on real time.
        source = std::make_unique<SerialSource>(std::move(port),
                                                SerialSource::Clock{&UnpacedNs, &RealNs});
    }
    // The receiver must outlive the returned source, whose reader calls into it. Both phases
    // therefore declare the receiver before the source. When the start fails, the source is
    // destroyed on return.
    SourceEnd error;
    if (!source->Start(receiver, error)) return nullptr;
    return source;
}

// A pseudo-terminal whose slave stays open on our side too, mapped to COMn.
struct PtyPort {
    // -1 means not opened, so the destructor closes just what Open managed to get, even after it
    // failed halfway.
    int master = -1;
    // Held open so that the pty is not hung up while the port under test is closed and reopened
    // during switching.
    int slave = -1;
    std::string path;

    bool Open(const std::string& ports, int n) {
        // Non-blocking, so that a full pty makes write fail at once instead of trapping the writer
        // where it cannot see `stop`.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0) return false;
        path = name;
        slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Frames are binary; ordinary terminal processing could translate, echo or swallow some of
        // their bytes.
        if (slave < 0 || !SetRawLine(slave, B19200)) return false;
        const std::string link = ports + "/COM" + std::to_string(n);
        // symlink fails on an existing name, and each stream phase maps COM1 to a new pty, so the
        // link of the phase before has to go first.
        unlink(link.c_str());
        return symlink(name, link.c_str()) == 0;
    }
    ~PtyPort() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // Writes all, waiting while the pty is full, unless `stop` is raised.
    void Write(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop) {
        size_t done = 0;
        while (done < bytes.size() && !stop.load()) {
            // The pty may take just part of the buffer; `done` keeps the place for the next try.
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                // Waits for room, but 10 ms at most, so a raised `stop` is noticed even when
                // nobody drains the pty any more.
                struct pollfd out = {master, POLLOUT, 0};
                poll(&out, 1, 10);
            }
        }
    }
};

// Filled by the writer thread as it ends. It has no lock, so it may be read only after that thread
// is joined.
struct WriterResult {
    double cpuSeconds = 0;
    uint64_t frames = 0;
};

// Streams `frames` clean frames (0: until stopped), at `rateHz` (0: as fast as it goes).
void RunWriter(PtyPort& pty, uint64_t frames, double rateHz, const std::atomic<bool>& stop,
               WriterResult* result) {
    FrameStream stream(StreamOptions{});
    std::vector<uint8_t> bytes;
    // At full speed 64 frames, 1664 bytes, go into one write to keep the writer's system calls
    // few; at a set rate each frame has its own time slot.
    const uint64_t batch = rateHz > 0 ? 1 : 64;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long periodNs = rateHz > 0 ? static_cast<long>(1e9 / rateHz) : 0;
    while (!stop.load() && (frames == 0 || stream.tally().frames < frames)) {
        bytes.clear();
        // The limit is checked inside the batch too, so the count is exact: 100000 frames are 1562
        // full batches and a last one of 32.
        for (uint64_t i = 0; i < batch && (frames == 0 || stream.tally().frames < frames); ++i) {
            stream.Next(bytes);
        }
        pty.Write(bytes, stop);
        if (periodNs > 0) {
            // The next moment is counted from the previous one, not from now, so time spent
            // writing does not accumulate as drift. A late writer catches up, since sleeping until
            // a past moment returns at once.
            next.tv_nsec += periodNs;
            // clock_nanosleep rejects a nanosecond part of a full second or more, so the excess is
            // carried into the seconds.
            while (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    result->frames = stream.tally().frames;
    // RUSAGE_THREAD measures the calling thread, so this must be asked here, before the writer
    // ends.
    result->cpuSeconds = ThreadCpuSeconds(RUSAGE_THREAD);
}

// Polls every 5 ms, so the measured time can be that much too long. A timeout is not returned: the
// caller sees it as lost frames.
void WaitFor(DashLink& link, uint64_t frames, double boundSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(boundSeconds);
    while (static_cast<uint64_t>(link.Stat(kStatRxAttn)) < frames && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Streams frames into COM1 and reports what arrived. Returns false when any frame was lost.
bool StreamPhase(const char* title, const std::string& ports, uint64_t frames, double rateHz,
                 double boundSeconds, bool paced) {
    // Declared first and so destroyed last: the source closes before its pty, and before the
    // receiver it feeds.
    PtyPort pty;
    if (!pty.Open(ports, 1)) {
        std::fprintf(stderr, "cannot create a pseudo-terminal\n");
        return false;
    }
    LinkReceiver receiver;
    DashLink& link = receiver.link();
    std::unique_ptr<SerialSource> source = StartPort(1, receiver, paced);
    if (source == nullptr) {
        std::fprintf(stderr, "cannot open the pseudo-terminal as COM1\n");
        return false;
    }
    std::atomic<bool> stop{false};
    WriterResult writer;
    const double cpuBefore = ThreadCpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    std::thread thread(RunWriter, std::ref(pty), frames, rateHz, std::cref(stop), &writer);
    thread.join();
    WaitFor(link, writer.frames, boundSeconds);
    const double elapsed = Seconds(Clock::now() - start);
    // The process's time less the writer's leaves the reader thread plus this thread's light
    // polling: 1.5 s in all with 0.9 s of writing gives 0.6 s.
    const double receiveCpu = ThreadCpuSeconds(RUSAGE_SELF) - cpuBefore - writer.cpuSeconds;
    source->Stop();

    const int rxok = link.Stat(kStatRxOk);
    // Damaged frames count as lost too, since only accepted ones are subtracted.
    const int lost = static_cast<int>(writer.frames) - rxok;
    std::printf("%s\n", title);
    std::printf("  frames sent %llu, rxok %d, lost %d, runt %d, badck %d, wrg-pkt# %d\n",
                static_cast<unsigned long long>(writer.frames), rxok, lost, link.Stat(kStatRunt),
                link.Stat(kStatBadCk), link.Stat(kStatWrongPkt));
    std::printf("  %.3f s, %.0f frames/s accepted, rxlenpk %d\n", elapsed, rxok / elapsed,
                link.Stat(kStatRxLenPk));
    // The floor of 1 avoids dividing by zero when nothing arrived. With 0.6 s for 100000 frames
    // over 3 s, this prints 0.0060 and 20.00%.
    std::printf("  receiving side: %.4f CPU s per 1000 frames, %.2f%% of one core\n",
                receiveCpu * 1000.0 / std::max(rxok, 1), 100.0 * receiveCpu / elapsed);
    return lost == 0 && link.Stat(kStatRunt) == 0 && link.Stat(kStatBadCk) == 0 &&
           link.Stat(kStatWrongPkt) == 0;
}

void SwitchPhase(const std::string& ports, int switches) {
    PtyPort one, two;
    // Returns before any thread is started, so there is nothing to join.
    if (!one.Open(ports, 1) || !two.Open(ports, 2)) return;
    LinkReceiver receiver;
    std::unique_ptr<SerialSource> source;
    std::atomic<bool> stop{false};
    WriterResult r1, r2;
    // Both ports stream at full speed, so every switch and stop meets a busy reader.
    std::thread w1(RunWriter, std::ref(one), 0, 0.0, std::cref(stop), &r1);
    std::thread w2(RunWriter, std::ref(two), 0, 0.0, std::cref(stop), &r2);
    std::vector<double> switchMs, stopMs;
    source = StartPort(1, receiver, true);
    for (int i = 0; i < switches; ++i) {
        // Long enough for the reader, paced at 25 ms, to make a couple of passes before it is
        // interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        auto t0 = Clock::now();
        source.reset();  // at most one port open: the old one closes first
        // The first round goes from COM1 to COM2, the second back. Each round ends on the port it
        // switched to, so the next one is again a real switch.
        source = StartPort(i % 2 == 0 ? 2 : 1, receiver, true);
        switchMs.push_back(Seconds(Clock::now() - t0) * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        t0 = Clock::now();
        source.reset();
        stopMs.push_back(Seconds(Clock::now() - t0) * 1000);
        source = StartPort(i % 2 == 0 ? 2 : 1, receiver, true);
    }
    source.reset();
    // The writers run without a frame limit and use locals of this function, so they must be
    // stopped and joined before it returns.
    stop = true;
    w1.join();
    w2.join();
    std::sort(switchMs.begin(), switchMs.end());
    std::sort(stopMs.begin(), stopMs.end());
    std::printf("switching and stopping while frames stream (%d each)\n", switches);
    std::printf("  switch (close + open): median %.2f ms, max %.2f ms\n",
                switchMs[switchMs.size() / 2], switchMs.back());
    std::printf("  stop: median %.2f ms, max %.2f ms\n", stopMs[stopMs.size() / 2], stopMs.back());
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t frames = 100000;
    double lineSeconds = 10;
    int switches = 20;
    // Options come in name and value pairs; unknown names and a last name without a value are
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--line-seconds") == 0) lineSeconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--switches") == 0) switches = std::atoi(argv[i + 1]);
    }
    SetTraceWriter(&QuietTrace);
    char pattern[] = "/tmp/orvane-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string root = pattern;
    // Set before any port is opened, so that COMn is looked up among the links made below and not
    // in the user's own configuration.
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const std::string ports = root + "/orvane/ports";
    std::filesystem::create_directories(ports);

    bool ok = StreamPhase("full speed, reader unpaced (receive-path ceiling)", ports, frames, 0, 60,
                          false);
    // The phase stands left of && so that it runs even when an earlier one failed.
    ok = StreamPhase("full speed, reader paced at 25 ms as in the dashboard", ports, frames, 0, 120,
                     true) &&
         ok;
    // At 10 line bits a byte, 19200 bits/s carry 1920 bytes/s, or 73.8 frames of 26 bytes. Ten
    // seconds make 738 frames.
    const double lineRate = 19200.0 / 10.0 / 26.0;
    ok = StreamPhase("line rate (73.8 frames/s)", ports,
                     static_cast<uint64_t>(lineRate * lineSeconds), lineRate, 10, true) &&
         ok;
    SwitchPhase(ports, switches);
    std::printf("peak RSS %ld KB\n", PeakRssKb());

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    // The exit code reflects frame loss alone; switching times do not affect it.
    return ok ? 0 : 1;
}
