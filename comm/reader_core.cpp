#include "comm/reader_core.h"

#include <chrono>
#include <thread>

#include "link/dash_link.h"
#include "platform/ui_call.h"

void ReaderCore::ReceiveBytes(int32_t readerGeneration, uint32_t count, const uint8_t* bytes) {
    MutexLock lock(m_mutex);
    if (m_link == nullptr || m_turn.load() != readerGeneration) return;
    m_link->NoteRead(count);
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

void ReaderCore::Detach() {
    EndTurn();
    for (;;) {
        if (m_mutex.try_lock()) break;
        // The reader in the receive path may be waiting for the window's thread.
        if (m_windowCalls != nullptr) m_windowCalls->Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_link = nullptr;
    m_uiCalls = nullptr;
    m_mutex.unlock();
}
