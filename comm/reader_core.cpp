/*
 * Passes a reader's bytes and errors to the link under one lock, after checking that the link is
 * still there and that the caller has the turn.
 */
#include "comm/reader_core.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "link/dash_link.h"
#include "platform/ui_call.h"

namespace {

int64_t ClockNs(clockid_t clock) {
    struct timespec t;
    ::clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace

void ReaderCore::ReceiveBytes(int32_t readerGeneration, uint32_t count, const uint8_t* bytes) {
    MutexLock lock(m_mutex);
    if (m_link == nullptr || m_turn.load() != readerGeneration) return;
    // The tap comes first, so it gets the bytes before the link processes them.
    if (m_tap != nullptr) m_tap->OnRead(bytes, count, ClockNs(CLOCK_REALTIME));
    m_link->NoteRead(count);
    m_link->SetReceiveTime(ClockNs(CLOCK_MONOTONIC));
    state.store(5);
    m_link->RxProcessBytes(static_cast<int>(count), bytes);
}

void ReaderCore::ReceiveError(int32_t readerGeneration, uint32_t errors) {
    MutexLock lock(m_mutex);
    if (m_link == nullptr || m_turn.load() != readerGeneration) return;
    m_link->RxProcessError(errors);
}

void ReaderCore::ReaderEnded() {
    MutexLock lock(m_mutex);
    if (m_uiCalls != nullptr) m_uiCalls->Notify();
}

void ReaderCore::SetReadTap(ReadTap* tap) {
    LockServing();
    m_tap = tap;
    m_mutex.unlock();
}

// Polls with try_lock instead of blocking, because a blocked window thread could not run the calls
// the lock's holder may be waiting for.
void ReaderCore::LockServing() {
    for (;;) {
        if (m_mutex.try_lock()) return;
        // The reader in the receive path may be waiting for the window's thread.
        if (m_windowCalls != nullptr) m_windowCalls->Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The turn ends before the lock is sought, so a reader that gets the lock in between returns at
// once instead of starting another pass.
void ReaderCore::Detach() {
    EndTurn();
    LockServing();
    m_link = nullptr;
    m_uiCalls = nullptr;
    m_tap = nullptr;
    m_mutex.unlock();
}
