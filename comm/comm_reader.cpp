/*
 * Runs the serial port's reader: a thread that waits for port events, passes received bytes and
 * line errors to the shared ReaderCore, and paces itself so that a steady stream is read in
 * batches. Start creates the thread, but it stays parked until Resume. It leaves when the core's
 * generation changes, the wait fails or an empty event arrives; MarkEnded then wakes WaitEnded.
 * The object is freed by its owner after Join, or by the thread itself after HandOverToItself.
 */
#include "comm/comm_reader.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/diag.h"

namespace {

uint32_t SystemTick() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr uint32_t kReadChunk = 1024;
constexpr uint32_t kPacingMs = 25;

}  // namespace

CommClock SystemCommClock() { return CommClock{&SystemTick, &SystemSleep}; }

// Returns what is left of the 25 ms since the previous wake. Wakes at 990 and 1000 give 15; 40 ms
// apart, the unsigned subtraction wraps to a huge value and the range check turns it into 0. A
// wrap of the tick counter itself does no harm.
uint32_t PacingPause(uint32_t thisWake, uint32_t previousWake) {
    const uint32_t pause = kPacingMs - (thisWake - previousWake);
    return pause >= 1 && pause <= kPacingMs ? pause : 0;
}

CommEventThread::CommEventThread(SerialHandle port, CommClock clock,
                                 std::shared_ptr<ReaderCore> core)
    : m_port(std::move(port)), m_clock(clock), m_core(std::move(core)) {}

CommEventThread::~CommEventThread() {
    if (m_thread.joinable()) m_thread.detach();  // a thread that never resumed
}

bool CommEventThread::Start() {
    try {
        m_thread = std::thread(&CommEventThread::Run, this);
    } catch (const std::system_error& e) {
        m_startError = e.code().value() != 0 ? e.code().value() : EAGAIN;
        return false;
    }
    return true;
}

void CommEventThread::Resume() {
    MutexLock lock(m_mutex);
    m_resumed = true;
    m_changed.notify_all();
}

void CommEventThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool CommEventThread::HandOverToItself() {
    MutexLock lock(m_mutex);
    // The mutex settles the race with MarkEnded: either the thread has ended and the caller must
    // still join it, or it will see m_ownsItself and delete the object.
    if (m_ended.load()) return false;
    m_thread.detach();
    m_ownsItself = true;
    return true;
}

bool CommEventThread::WaitEnded(int timeoutMs) {
    MutexLock lock(m_mutex);
    return m_changed.wait_for(m_mutex, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_ended.load(); });
}

void CommEventThread::Run() {
    {
        MutexLock lock(m_mutex);
        // The flag makes a Resume that comes before this wait count too.
        m_changed.wait(m_mutex, [this]() REQUIRES(m_mutex) { return m_resumed; });
    }
    CommEventHandler(*this);
    MarkEnded();
}

void CommEventThread::MarkEnded() {
    // This copy keeps the core alive for the call below, when the object may already be gone.
    const std::shared_ptr<ReaderCore> core = m_core;
    bool ownsItself = false;
    {
        MutexLock lock(m_mutex);
        m_ended.store(true);
        m_changed.notify_all();
        ownsItself = m_ownsItself;
    }
    // Unless it owns itself, the object may be deleted from here on: touch nothing of it.
    core->ReaderEnded();
    if (ownsItself) delete this;
}

unsigned CommEventHandler(CommEventThread& self) {
    ReaderCore& comm = *self.m_core;
    SerialPort& port = *self.m_port;
    const CommClock clock = self.m_clock;
    // CommShutdown raises the generation to retire this reader; the loop notices between passes,
    // not in the middle of one.
    const int32_t stopCopy = comm.generation.load();
    uint32_t thisWake = 0;
    uint32_t previousWake = 0;
    uint8_t buffer[kReadChunk];

    Trace("CommEventHandler started\n");
    while (comm.generation.load() == stopCopy) {
        // The state numbers mark the step the reader is in; CommShutdown logs them while it waits
        // for a reader that does not end.
        comm.state.store(1);
        uint32_t events = 0;
        if (!port.WaitCommEvent(&events)) {
            Trace("CommEventHandler: WaitCommEvent failed, gle=%d\n", SerialLastError());
            break;
        }
        // CommShutdown clears the event mask while it waits, and a wake without events ends the
        // reader.
        if (events == 0) break;
        previousWake = thisWake;
        thisWake = clock.tick();

        comm.state.store(3);
        uint32_t errors = 0;
        COMSTAT status{};
        bool ok = port.ClearCommError(&errors, &status);
        // Closed under a reader that was given up: leave as a failed wait would.
        if (!ok && SerialLastError() == EBADF) break;
        ORV_ASSERT(ok);
        if (!ok) {
            // Nothing the failed call left is trustworthy: no errors, nothing to read.
            errors = 0;
            status.cbInQue = 0;
        }

        if (events & (EV_RXCHAR | EV_RXFLAG)) {
            // At most one buffer per pass: with 3000 bytes queued, 1024 are read and the rest stay
            // in the port's queue.
            uint32_t count = status.cbInQue >= kReadChunk ? kReadChunk : status.cbInQue;
            if (count != 0) {
                comm.state.store(4);
                ok = port.ReadFile(buffer, count, &count);
                if (!ok && SerialLastError() == EBADF) break;
                ORV_ASSERT(ok);
                comm.ReceiveBytes(stopCopy, count, buffer);
            }
            comm.state.store(6);
            // Pausing after delivery holds back none of the bytes just read; those arriving
            // meanwhile, about 48 at 1920 bytes a second, come together in a later pass.
            const uint32_t pause = PacingPause(thisWake, previousWake);
            if (pause != 0) clock.sleep(pause);
            comm.state.store(7);
        }
        if (events & EV_ERR) {
            comm.state.store(8);
            comm.ReceiveError(stopCopy, errors);
        }
        comm.progress.fetch_add(1);
    }
    comm.state.store(2);
    Trace("CommEventHandler exit\n");
    return 0;
}
