// Connects a UiCallQueue to the Qt event loop: each wake posts one queued call to `window`'s
// thread, which drains the queue there. Set before any reader starts; `window` must outlive
// every reader that can post (a call posted after `window` is gone is dropped by Qt).
#pragma once

#include <QObject>

#include "platform/ui_call.h"

void InstallUiCallWake(UiCallQueue& queue, QObject* window);
