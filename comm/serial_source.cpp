#include "comm/serial_source.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "base/diag.h"
#include "base/mutex.h"
#include "comm/source_thread.h"
#include "platform/clock.h"

// What the reader thread holds: everything it touches, so it may outlive its SerialSource.
struct SerialSource::Shared {
    Shared(std::unique_ptr<SerialPort> p, Clock c) : port(std::move(p)), clock(c) {}

    const std::unique_ptr<SerialPort> port;
    const Clock clock;
    std::unique_ptr<ReceiverGate> gate;  // set by Start before the thread runs
    std::atomic<uint64_t> passes{0};
    Mutex mutex;
    std::condition_variable_any changed;
    bool ended GUARDED_BY(mutex) = false;
};

SerialSource::Clock SerialSource::SystemClock() { return Clock{&MonotonicNs, &RealtimeNs}; }

SerialSource::SerialSource(std::unique_ptr<SerialPort> port, Clock clock)
    : m_shared(std::make_shared<Shared>(std::move(port), clock)) {}

SerialSource::~SerialSource() { Stop(); }

bool SerialSource::Start(ReadReceiver& receiver, SourceEnd& error) {
    if (m_thread.joinable() || m_shared->gate != nullptr) {
        error = SourceEnd{EBUSY, "start the reader"};
        return false;
    }
    m_shared->gate = std::make_unique<ReceiverGate>(receiver);
    if (StartSourceThread(
            m_thread, [shared = m_shared] { Run(shared); }, "start the reader", error))
        return true;
    m_shared->gate->Close();
    return false;
}

void SerialSource::Stop() {
    if (!m_thread.joinable()) return;
    m_shared->port->Abort();
    bool ended = false;
    {
        MutexLock lock(m_shared->mutex);
        ended = m_shared->changed.wait_for(
            m_shared->mutex, std::chrono::milliseconds(kStopWaitMs),
            [this]() REQUIRES(m_shared->mutex) { return m_shared->ended; });
    }
    FinishSourceThread(m_thread, *m_shared->gate, ended,
                       "SerialSource: the reader is stuck in the driver; left to end alone");
}

uint64_t SerialSource::passes() const { return m_shared->passes.load(); }

bool SerialSource::ended() const {
    MutexLock lock(m_shared->mutex);
    return m_shared->ended;
}

void SerialSource::Run(std::shared_ptr<Shared> shared) {
    SerialPort& port = *shared->port;
    ReceiverGate& gate = *shared->gate;
    const Clock clock = shared->clock;
    // Wall-clock stamps follow the monotonic clock from here, so setting the clock back (or
    // forward) while reading never makes reads share one time or jump.
    const int64_t startUnixNs = clock.realtimeNs();
    const int64_t startMonotonicNs = clock.monotonicNs();
    uint8_t buffer[kReadChunk];
    SourceEnd end;
    bool endedAlone = false;

    Trace("SerialSource: reader started\n");
    for (;;) {
        // What came during the last pass's sleep is read straight away; only a line that has
        // gone quiet is waited for. A steady stream then costs the read and the sleep a pass.
        int count = port.Read(buffer, kReadChunk);
        if (count < 0 && port.failure().error == EAGAIN) {
            const SerialEvent event = port.Wait();
            if (event == SerialEvent::kAborted) break;
            if (event == SerialEvent::kHungUp) {
                end = SourceEnd{EIO, "the device hung up"};
                endedAlone = true;
                break;
            }
            if (event == SerialEvent::kFailed) {
                const SerialFailure failure = port.failure();
                end = SourceEnd{failure.error, failure.call};
                endedAlone = true;
                break;
            }
            if (event == SerialEvent::kLineErrors) {
                const uint32_t flags = port.TakeLineErrors();
                if (flags != 0) gate.Pass([&](ReadReceiver& r) { r.OnLineErrors(flags); });
                shared->passes.fetch_add(1);
                continue;
            }
            count = port.Read(buffer, kReadChunk);
        }

        // The pass's wake: the end of its sleep, or of its wait (a read takes microseconds).
        const int64_t wakeNs = clock.monotonicNs();
        if (count == 0 || (count < 0 && port.failure().error == EIO)) {
            end = SourceEnd{EIO, "the device hung up"};
            endedAlone = true;
            break;
        }
        if (count < 0 && port.failure().error != EAGAIN) {
            const SerialFailure failure = port.failure();
            end = SourceEnd{failure.error, failure.call};
            endedAlone = true;
            break;
        }
        if (count > 0) {
            const SourceRead read{buffer, static_cast<uint32_t>(count),
                                  startUnixNs + (wakeNs - startMonotonicNs), wakeNs};
            gate.Pass([&](ReadReceiver& r) { r.OnRead(read); });
        }
        // Bytes are framed first, then the errors of the same pass go to the link.
        if (const uint32_t flags = port.TakeLineErrors(); flags != 0) {
            gate.Pass([&](ReadReceiver& r) { r.OnLineErrors(flags); });
        }
        shared->passes.fetch_add(1);

        // The next pass starts one pass after this one woke: what arrives meanwhile is read
        // in one go then, instead of a wake per frame. A pass that used up its time sleeps for
        // 0 ms, which still ends the loop once the source is stopped.
        const int64_t spentNs = clock.monotonicNs() - wakeNs;
        const int pauseMs =
            spentNs < kPassNs ? static_cast<int>((kPassNs - spentNs + 999'999) / 1'000'000) : 0;
        if (!port.Sleep(pauseMs)) break;
    }
    if (endedAlone) {
        Trace("SerialSource: reader ended: %s (%d)\n", end.what.c_str(), end.error);
        gate.Pass([&](ReadReceiver& r) { r.OnSourceEnded(end); });
    } else {
        Trace("SerialSource: reader stopped\n");
    }
    MutexLock lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}
