// The reader thread of one open port: CommEventHandler and the worker-thread object that
// runs it. The port connection (comm_port.h) creates one CommEventThread per port it opens,
// holds it in m_comm.EventThd and, when it stops the reader in time, joins and deletes it.
// A reader that does not stop in time is given up: the connection keeps the object aside
// (m_bAutoDelete on) until the thread has ended, since the thread uses it to the end. The
// thread touches nothing of the window: only its own port claim, its clock and the shared
// ReaderCore.
//
// Threads: Start, Resume, Join and HandOverToItself on the window's thread; Ended and WaitEnded on
// any thread; the rest of the object is set before the thread starts and read-only after.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/reader_core.h"
#include "platform/serial.h"

// The reader's time: a monotonic millisecond tick wrapped to 32 bits, and a sleep. Tests
// replace it to check the pacing exactly.
struct CommClock {
    uint32_t (*tick)();
    void (*sleep)(uint32_t ms);
};
CommClock SystemCommClock();

// The pacing rule of a pass with received data: 25 - (thisWake - previousWake) in unsigned
// 32-bit arithmetic when that is 1..25, else 0 (no pause).
uint32_t PacingPause(uint32_t thisWake, uint32_t previousWake);

class CommEventThread {
  public:
    // `port` is the reader's own claim on the open port; `core` is shared with the connection.
    CommEventThread(SerialHandle port, CommClock clock, std::shared_ptr<ReaderCore> core);
    ~CommEventThread();  // the thread must have been joined or detached
    CommEventThread(const CommEventThread&) = delete;
    CommEventThread& operator=(const CommEventThread&) = delete;

    // Creates the thread held at its start; false, with the error number in startError(),
    // when it cannot be created.
    bool Start();
    // Lets the held thread run CommEventHandler.
    void Resume();
    void Join();
    // For a reader still running when its connection goes: the object then deletes itself
    // when the thread ends. False, with nothing changed, when the thread has already ended
    // (the caller joins and deletes it as usual).
    bool HandOverToItself();

    bool Ended() const { return m_ended.load(); }
    // Waits up to timeoutMs for the thread function to return; true when it has.
    bool WaitEnded(int timeoutMs);
    int startError() const { return m_startError; }

    // Off while the connection holds the object; on once the reader has been given up.
    bool m_bAutoDelete = true;

  private:
    friend unsigned CommEventHandler(CommEventThread& self);
    void Run();
    void MarkEnded();

    const SerialHandle m_port;
    const CommClock m_clock;
    const std::shared_ptr<ReaderCore> m_core;
    std::thread m_thread;
    int m_startError = 0;

    Mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_resumed GUARDED_BY(m_mutex) = false;
    bool m_ownsItself GUARDED_BY(m_mutex) = false;
    std::atomic<bool> m_ended{false};
};

// The thread function: waits for port events, reads and frames the received bytes, paces
// itself at 25 ms and leaves when m_comm.generation changes or a wait fails or returns no
// events. Always returns 0.
unsigned CommEventHandler(CommEventThread& self);
