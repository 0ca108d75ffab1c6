#include "platform/ui_call.h"

#include <chrono>

struct UiCallQueue::Request {
    Fn fn;
    void* context;
    Request* next = nullptr;
    bool done = false;  // under the queue's lock
};

UiCallQueue::UiCallQueue() : m_owner(std::this_thread::get_id()) {}

UiCallQueue::~UiCallQueue() {
    Close();
    // Released callers still have to take the lock once more to see that they are done.
    MutexLock lock(m_mutex);
    m_arrived.wait(m_mutex, [this]() REQUIRES(m_mutex) { return m_callers == 0; });
}

void UiCallQueue::SetWakeHandler(WakeFn wake, void* context) {
    MutexLock lock(m_mutex);
    m_wake = wake;
    m_wakeContext = context;
}

bool UiCallQueue::Call(Fn fn, void* context) {
    if (IsOwnerThread()) {
        {
            MutexLock lock(m_mutex);
            if (m_closed) return false;
        }
        fn(context);
        return true;
    }
    Request request{fn, context};
    m_mutex.lock();
    if (m_closed) {
        m_mutex.unlock();
        return false;
    }
    ++m_callers;
    const bool wasEmpty = m_head == nullptr;
    if (m_tail != nullptr)
        m_tail->next = &request;
    else
        m_head = &request;
    m_tail = &request;
    const WakeFn wake = wasEmpty ? m_wake : nullptr;
    void* const wakeContext = m_wakeContext;
    // Notified and woken unlocked, so the window's thread does not wake into a held lock.
    // This caller is counted, so the queue outlives the call.
    m_mutex.unlock();
    m_arrived.notify_one();
    if (wake != nullptr) wake(wakeContext);  // only posts a wake-up to the window's loop
    m_mutex.lock();
    m_completed.wait(m_mutex, [&request] { return request.done; });
    const bool ran = request.fn != nullptr;  // Close clears fn of the calls it released
    // Under the lock: once the count is 0 the destructor may free the queue.
    if (--m_callers == 0) m_arrived.notify_all();
    m_mutex.unlock();
    return ran;
}

bool UiCallQueue::RunOne() {
    Request* request = m_head;
    if (request == nullptr) return false;
    m_head = request->next;
    if (m_head == nullptr) m_tail = nullptr;
    m_mutex.unlock();
    request->fn(request->context);
    m_mutex.lock();
    request->done = true;  // the request may be gone once the lock is let go
    m_mutex.unlock();
    m_completed.notify_all();
    m_mutex.lock();
    return true;
}

int UiCallQueue::Drain() {
    MutexLock lock(m_mutex);
    int count = 0;
    while (RunOne()) ++count;
    return count;
}

bool UiCallQueue::WaitServing(bool (*done)(void* context), void* context, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    MutexLock lock(m_mutex);
    for (;;) {
        while (RunOne()) {
        }
        if (done(context)) return true;
        if (m_arrived.wait_until(m_mutex, deadline) == std::cv_status::timeout) {
            while (RunOne()) {
            }
            return done(context);
        }
    }
}

void UiCallQueue::Notify() {
    MutexLock lock(m_mutex);
    m_arrived.notify_all();
}

void UiCallQueue::Close() {
    {
        MutexLock lock(m_mutex);
        m_closed = true;
        for (Request* r = m_head; r != nullptr; r = r->next) {
            r->fn = nullptr;  // released unrun
            r->done = true;
        }
        m_head = m_tail = nullptr;
    }
    m_completed.notify_all();
    m_arrived.notify_all();
}
