// The reader thread of one open port: CommEventHandler and the worker-thread object that
// runs it. The port connection (comm_port.h) creates one CommEventThread per port it opens,
// holds it in m_comm.EventThd and, when it stops the reader in time, joins and deletes it.
// A reader that does not stop in time is given up: the connection keeps the object aside
// (m_bAutoDelete on) until the thread has ended, since the thread uses it to the end.
//
// Threads: Start, Resume, Join and Detach on the window's thread; Ended and WaitEnded on any
// thread; the rest of the object is set before the thread starts and read-only after.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/serial.h"
#include "platform/ui_call.h"

class CommPort;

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
    // `port` is the reader's own claim on the open port; `uiCalls` (may be null) is told when
    // the reader ends so a WaitServing on the window's thread looks again at once.
    CommEventThread(SerialHandle port, CommClock clock, UiCallQueue* uiCalls);
    ~CommEventThread();  // the thread must have been joined or detached
    CommEventThread(const CommEventThread&) = delete;
    CommEventThread& operator=(const CommEventThread&) = delete;

    // Creates the thread held at its start; false, with the error number in startError(),
    // when it cannot be created.
    bool Start(CommPort* window);
    // Lets the held thread run CommEventHandler.
    void Resume();
    void Join();
    void Detach();

    bool Ended() const { return m_ended.load(); }
    // Waits up to timeoutMs for the thread function to return; true when it has.
    bool WaitEnded(int timeoutMs);
    int startError() const { return m_startError; }

    // Off while the connection holds the object; on once the reader has been given up.
    bool m_bAutoDelete = true;

  private:
    friend unsigned CommEventHandler(CommPort* window, CommEventThread* self);
    void Run(CommPort* window);
    void MarkEnded();

    const SerialHandle m_port;
    const CommClock m_clock;
    UiCallQueue* const m_uiCalls;
    std::thread m_thread;
    int m_startError = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_resumed = false;  // guarded by m_mutex
    std::atomic<bool> m_ended{false};
};

// The thread function: waits for port events, reads and frames the received bytes, paces
// itself at 25 ms and leaves when m_comm.generation changes or a wait fails or returns no
// events. Always returns 0.
unsigned CommEventHandler(CommPort* window, CommEventThread* self);
