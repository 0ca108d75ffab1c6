// Message boxes shown with QMessageBox: OK or OK + Cancel, the caller's caption, answers IDOK
// or IDCANCEL. A box asked for on another thread is shown on the window's thread through the
// window's UiCallQueue, which that thread serves from its event loop and while it waits for a
// reader to stop, so a box can never deadlock with CommShutdown; once the queue is closed such
// a box fails to appear (answer 0). Install with SetBoxPresenter; it must outlive every box.
#pragma once

#include "base/diag.h"
#include "platform/ui_call.h"

class QtBoxPresenter : public BoxPresenter {
  public:
    // `uiCalls`: the hand-off to the window's thread; null when boxes come only from it.
    explicit QtBoxPresenter(UiCallQueue* uiCalls) : m_uiCalls(uiCalls) {}

    int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) override;

  private:
    UiCallQueue* m_uiCalls;
};

// Runs one box on the calling (GUI) thread.
int RunMessageBox(const char* text, const char* caption, unsigned type);
