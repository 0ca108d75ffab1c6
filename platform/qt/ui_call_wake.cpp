/*
 * Passes a ThreadWake through the handler's void pointer; its lambda refers to the queue, which
 * must outlive it.
 */
#include "platform/qt/ui_call_wake.h"

#include "platform/qt/thread_wake.h"

namespace {

void PostWake(void* context) { static_cast<ThreadWake*>(context)->Post(); }

}  // namespace

void InstallUiCallWake(UiCallQueue& queue, QObject* window) {
    auto* wake = new ThreadWake([&queue] { queue.Drain(); }, window);
    queue.SetWakeHandler(&PostWake, wake);
}
