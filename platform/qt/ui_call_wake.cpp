#include "platform/qt/ui_call_wake.h"

#include <QMetaObject>

namespace {

struct WakeTarget {
    UiCallQueue* queue;
    QObject* window;
};

void PostDrain(void* context) {
    auto* target = static_cast<WakeTarget*>(context);
    UiCallQueue* queue = target->queue;
    QMetaObject::invokeMethod(
        target->window, [queue] { queue->Drain(); }, Qt::QueuedConnection);
}

}  // namespace

void InstallUiCallWake(UiCallQueue& queue, QObject* window) {
    // One target per window, owned by the window so it lives as long as posts can name it.
    auto* target = new WakeTarget{&queue, window};
    QObject::connect(window, &QObject::destroyed, [target] { delete target; });
    queue.SetWakeHandler(&PostDrain, target);
}
