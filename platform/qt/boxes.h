// Message boxes shown with QMessageBox: OK or OK + Cancel, the caller's caption, answers IDOK
// or IDCANCEL. Only the window's thread shows a box and waits for its answer. A box asked for
// on another thread (an assertion on a source's thread) never makes that thread wait: it is
// shown later on the window's thread, at most one at a time, and answers 0 ("failed to
// appear") at once. Install with SetBoxPresenter; it must outlive every box.
#pragma once

#include <atomic>

#include "base/message_box.h"

class QtBoxPresenter : public BoxPresenter {
  public:
    int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) override;

  private:
    std::atomic<bool> m_lateBoxPending{false};
};

// Runs one box on the calling (GUI) thread.
int RunMessageBox(const char* text, const char* caption, unsigned type);
