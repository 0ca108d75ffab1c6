/*
 * Two sources push reads into a ReadReceiver from a thread of their own, one with bytes it makes
 * up, the other with the records of a capture. Both work out their deadlines from one start time,
 * so a late wake-up does not push the later reads back. Start clears the stop flag, makes a gate
 * around the receiver and hands the thread its own share of it. Reads go through that gate, and
 * the thread leaves once the gate or the clock refuses. Stop closes the gate and stops the clock
 * before it joins.
 */
#include "tools/publish_sources.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "comm/source_thread.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kPassNs = 25000000;          // the serial reader's pass
constexpr int64_t kLineBytesPerSecond = 1920;  // 19200 baud, 10 bits a byte

}  // namespace

bool SourceClock::SleepUntil(int64_t monotonicNs) {
    constexpr int64_t kStepNs = 50000000;
    for (;;) {
        // The flag is looked at before the deadline, so a stop wins even over a deadline already
        // past.
        if (m_stopped.load()) return false;
        const int64_t now = ClockNs(CLOCK_MONOTONIC);
        if (now >= monotonicNs) return true;
        // With a deadline 120 ms away this sleeps 50, 50 and 20 ms. A sleep cut short by a signal
        // does no harm, as the loop reads the clock again.
        const int64_t until = std::min(monotonicNs, now + kStepNs);
        const struct timespec when = {static_cast<time_t>(until / kNsPerSecond),
                                      static_cast<long>(until % kNsPerSecond)};
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
    }
}

bool SimulatedSource::Start(ReadReceiver& receiver, SourceEnd& error) {
    if (m_thread.joinable()) {
        error = {EBUSY, "the simulator is already running"};
        return false;
    }
    // Stop leaves the flag set; without this a second run would end at its first wait.
    m_clock.Reset();
    m_gate = std::make_shared<ReceiverGate>(receiver);
    return StartSourceThread(
        m_thread, [this, gate = m_gate] { Run(gate); }, "cannot start the source's thread", error);
}

void SimulatedSource::Stop() {
    if (m_gate != nullptr) m_gate->Close();
    m_clock.Stop();
    if (m_thread.joinable()) m_thread.join();
    m_gate.reset();
}

void SimulatedSource::Run(std::shared_ptr<ReceiverGate> gate) {
    ::pthread_setname_np(::pthread_self(), "orvane-simulate");
    FrameStream stream(m_options);
    std::vector<uint8_t> line;  // made and not yet read
    const int64_t start = ClockNs(CLOCK_MONOTONIC);
    int64_t delivered = 0;
    for (int64_t pass = 1;; ++pass) {
        int64_t due = start + pass * kPassNs;
        if (!m_clock.SleepUntil(due)) return;
        const int64_t now = ClockNs(CLOCK_MONOTONIC);
        // Woken 10 s after the start while pass 4 was due at 100 ms, pass becomes 400 and due 10
        // s; one read then carries 19200 - 144 = 19056 bytes.
        if (now - due > kNsPerSecond) {
            pass = (now - start) / kPassNs;  // far behind (a stopped machine): no burst
            due = start + pass * kPassNs;
        }
        // What the line has carried since the start, by the byte, read once a pass.
        const int64_t carried = (due - start) * kLineBytesPerSecond / kNsPerSecond;
        const auto count = static_cast<std::size_t>(carried - delivered);
        while (line.size() < count) stream.Next(line);
        const SourceRead read{line.data(), static_cast<uint32_t>(count), ClockNs(CLOCK_REALTIME),
                              ClockNs(CLOCK_MONOTONIC)};
        if (!gate->Pass([&read](ReadReceiver& r) { r.OnRead(read); })) return;
        // Erased only now, because the read pointed into this buffer; bytes made beyond count stay
        // for the next pass.
        line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(count));
        delivered = carried;
    }
}

bool CaptureSource::Open(std::string& error) {
    m_open = m_reader.Open(m_path);
    if (!m_open) error = "cannot read " + m_path + ": " + m_reader.message();
    return m_open;
}

bool CaptureSource::Start(ReadReceiver& receiver, SourceEnd& error) {
    if (!m_open) {
        error = {EBADF, "the capture is not open"};
        return false;
    }
    if (m_thread.joinable()) {
        error = {EBUSY, "the capture is already playing"};
        return false;
    }
    m_clock.Reset();
    m_gate = std::make_shared<ReceiverGate>(receiver);
    return StartSourceThread(
        m_thread, [this, gate = m_gate] { Run(gate); }, "cannot start the source's thread", error);
}

void CaptureSource::Stop() {
    if (m_gate != nullptr) m_gate->Close();
    m_clock.Stop();
    if (m_thread.joinable()) m_thread.join();
    m_gate.reset();
}

void CaptureSource::Run(std::shared_ptr<ReceiverGate> gate) {
    ::pthread_setname_np(::pthread_self(), "orvane-replay");
    const int64_t start = ClockNs(CLOCK_MONOTONIC);
    bool first = true;
    int64_t firstTimeNs = 0;
    SourceEnd end;
    for (;;) {
        CaptureRecord record;
        const CaptureReader::Next next = m_reader.Read(record);
        if (next == CaptureReader::kEnd) break;
        if (next == CaptureReader::kTruncated) {
            end.what = "the capture ends inside a record; played up to the last whole one";
            break;
        }
        if (next == CaptureReader::kError) {
            end = {EIO, m_reader.message()};
            break;
        }
        if (first) firstTimeNs = record.unixTimeNs;
        first = false;
        // Times in doubles: a capture's times are anybody's, and sub-nanosecond exactness
        // does not matter for a pace.
        const double after =
            static_cast<double>(record.unixTimeNs) - static_cast<double>(firstTimeNs);
        // At speed 2 a record stamped 3 s after the first goes out at 1.5 s; one stamped before
        // the first is not held back.
        const double offset = after > 0 ? after / m_speed : 0;
        // From 1e17 ns on, about 3.2 years, the wait is skipped, which also keeps the cast within
        // int64_t.
        if (offset < 1e17 && !m_clock.SleepUntil(start + static_cast<int64_t>(offset))) return;
        const SourceRead read{record.bytes, record.count, record.unixTimeNs,
                              ClockNs(CLOCK_MONOTONIC)};
        if (!gate->Pass([&read](ReadReceiver& r) { r.OnRead(read); })) return;
    }
    // The three breaks above all lead here and report the end; a stop returns from inside the loop
    // without it.
    gate->Pass([&end](ReadReceiver& r) { r.OnSourceEnded(end); });
}
