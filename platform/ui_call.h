// The synchronous hand-off from a reader thread to the window's thread.
//
// A reader that must change a control (a log line, a numeric field) posts a call and blocks
// until the window's thread has run it. The window's thread runs pending calls from its event
// loop (Drain, scheduled through the wake handler) and, while it waits for a reader to end,
// from WaitServing, so a healthy reader finishes its pass instead of being given up.
// Pure C++ (no Qt): the window layer only supplies the wake handler.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class UiCallQueue {
  public:
    using Fn = void (*)(void* context);
    using WakeFn = void (*)(void* context);

    UiCallQueue();  // the constructing thread is the window's thread
    ~UiCallQueue();
    UiCallQueue(const UiCallQueue&) = delete;
    UiCallQueue& operator=(const UiCallQueue&) = delete;

    // Any thread: runs fn(context) on the window's thread and returns when it has run.
    // On the window's thread itself it runs at once. After Close it runs nothing and
    // returns false at once; a call still pending when Close comes returns false unrun.
    bool Call(Fn fn, void* context);

    // Window's thread: runs every pending call; returns how many ran.
    int Drain();

    // Window's thread: waits up to `timeoutMs` for done(context) to hold, running calls as
    // they arrive. done is checked under the queue's lock after every wake; returns its
    // last value.
    bool WaitServing(bool (*done)(void* context), void* context, int timeoutMs);

    // Any thread: wakes a WaitServing so it checks its condition again.
    void Notify();

    // Window's thread: from now on Call does nothing (the window is going away); pending
    // callers are released unrun. The destructor closes and then waits until every caller
    // released this way has left Call, so none touches the queue after it is gone.
    void Close();

    // Called on the posting thread when a call is queued, so the event loop can schedule
    // Drain. Set before any reader starts.
    void SetWakeHandler(WakeFn wake, void* context);

    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner; }

  private:
    struct Request;
    bool RunOne(std::unique_lock<std::mutex>& lock);

    const std::thread::id m_owner;
    std::mutex m_mutex;
    std::condition_variable m_arrived;    // for the window's thread: a call, a Notify, no callers
    std::condition_variable m_completed;  // for callers: some request is done
    Request* m_head = nullptr;            // guarded by m_mutex; requests live on callers' stacks
    Request* m_tail = nullptr;            // guarded by m_mutex
    bool m_closed = false;                // guarded by m_mutex
    int m_callers = 0;                    // threads inside Call; guarded by m_mutex
    WakeFn m_wake = nullptr;
    void* m_wakeContext = nullptr;
};
