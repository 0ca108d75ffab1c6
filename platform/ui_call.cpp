#include "platform/ui_call.h"

#include <chrono>

struct UiCallQueue::Request {
    Fn fn;
    void* context;
    Request* next = nullptr;
    bool done = false;  // guarded by the queue's mutex
};

UiCallQueue::UiCallQueue() : m_owner(std::this_thread::get_id()) {}

UiCallQueue::~UiCallQueue() {
    Close();
    // Released callers still have to take the lock once more to see that they are done.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait(lock, [this] { return m_callers == 0; });
}

void UiCallQueue::SetWakeHandler(WakeFn wake, void* context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = wake;
    m_wakeContext = context;
}

bool UiCallQueue::Call(Fn fn, void* context) {
    if (IsOwnerThread()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return false;
        }
        fn(context);
        return true;
    }
    Request request{fn, context};
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) return false;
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
    lock.unlock();
    m_arrived.notify_one();
    if (wake != nullptr) wake(wakeContext);  // only posts an event to the window's loop
    lock.lock();
    m_completed.wait(lock, [&] { return request.done; });
    const bool ran = request.fn != nullptr;  // Close clears fn of the calls it released
    // Under the lock: once the count is 0 the destructor may free the queue.
    if (--m_callers == 0) m_arrived.notify_all();
    return ran;
}

bool UiCallQueue::RunOne(std::unique_lock<std::mutex>& lock) {
    Request* request = m_head;
    if (request == nullptr) return false;
    m_head = request->next;
    if (m_head == nullptr) m_tail = nullptr;
    lock.unlock();
    request->fn(request->context);
    lock.lock();
    request->done = true;  // the request may be gone once the lock is let go
    lock.unlock();
    m_completed.notify_all();
    lock.lock();
    return true;
}

int UiCallQueue::Drain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    int count = 0;
    while (RunOne(lock)) ++count;
    return count;
}

bool UiCallQueue::WaitServing(bool (*done)(void* context), void* context, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (RunOne(lock)) {
        }
        if (done(context)) return true;
        if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            while (RunOne(lock)) {
            }
            return done(context);
        }
    }
}

void UiCallQueue::Notify() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrived.notify_all();
}

void UiCallQueue::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
