// Message boxes shown with QMessageBox: the caller's caption, text and buttons, over the
// window the user is working in. Only the window's thread shows a box and waits for its
// answer. A box asked for on another thread (an assertion on a source's thread) never makes
// that thread wait: it is shown later on the window's thread, at most one at a time, and
// answers kNone ("failed to appear") at once. Install with SetBoxPresenter; it must outlive
// every box.
#pragma once

#include <atomic>

#include "base/message_box.h"

class QtBoxPresenter : public BoxPresenter {
  public:
    BoxAnswer ShowMessageBox(const Box& box) override;

  private:
    std::atomic<bool> m_lateBoxPending{false};
};

// Runs one box on the calling (GUI) thread.
BoxAnswer RunMessageBox(const Box& box);
