// Connects a UiCallQueue to the window's event loop: each wake (a call queued onto an empty
// queue) posts one ThreadWake, and the window's thread drains the queue there. Set before
// any reader starts; the wake is a child of `window` and goes with it, so every poster must
// be done (the queue closed) before the window is destroyed.
#pragma once

#include <QObject>

#include "platform/ui_call.h"

void InstallUiCallWake(UiCallQueue& queue, QObject* window);
