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
#include <thread>

#include "base/mutex.h"
#include "base/thread_annotations.h"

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
    bool Call(Fn fn, void* context) EXCLUDES(m_mutex);

    // Window's thread: runs every pending call; returns how many ran.
    int Drain() EXCLUDES(m_mutex);

    // Window's thread: waits up to `timeoutMs` for done(context) to hold, running calls as
    // they arrive. done is checked under the queue's lock after every wake; returns its
    // last value.
    bool WaitServing(bool (*done)(void* context), void* context, int timeoutMs) EXCLUDES(m_mutex);

    // Any thread: wakes a WaitServing so it checks its condition again.
    void Notify() EXCLUDES(m_mutex);

    // Window's thread: from now on Call does nothing (the window is going away); pending
    // callers are released unrun. The destructor closes and then waits until every caller
    // released this way has left Call, so none touches the queue after it is gone.
    void Close() EXCLUDES(m_mutex);

    // Called on the posting thread when a call is queued, so the event loop can schedule
    // Drain. Set before any reader starts.
    void SetWakeHandler(WakeFn wake, void* context) EXCLUDES(m_mutex);

    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner; }

  private:
    struct Request;
    // Runs the first pending call with the lock let go meanwhile; false when none is pending.
    bool RunOne() REQUIRES(m_mutex);

    const std::thread::id m_owner;
    Mutex m_mutex;
    std::condition_variable_any m_arrived;  // for the window's thread: a call, a Notify, no callers
    std::condition_variable_any m_completed;        // for callers: some request is done
    Request* m_head GUARDED_BY(m_mutex) = nullptr;  // requests live on their callers' stacks
    Request* m_tail GUARDED_BY(m_mutex) = nullptr;
    bool m_closed GUARDED_BY(m_mutex) = false;
    int m_callers GUARDED_BY(m_mutex) = 0;  // threads inside Call
    WakeFn m_wake GUARDED_BY(m_mutex) = nullptr;
    void* m_wakeContext GUARDED_BY(m_mutex) = nullptr;
};
