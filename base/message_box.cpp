#include "base/message_box.h"

#include <atomic>

#include "base/error_text.h"

namespace {

// Not owned: whoever installs a presenter must set null before destroying it, as OrvApp does with
// the one on its stack.
std::atomic<BoxPresenter*> g_boxPresenter{nullptr};

}  // namespace

void SetBoxPresenter(BoxPresenter* presenter) { g_boxPresenter.store(presenter); }

BoxAnswer ShowBox(const Box& box) {
    BoxPresenter* presenter = g_boxPresenter.load();
    if (presenter == nullptr) return BoxAnswer::kNone;
    return presenter->ShowMessageBox(box);
}

std::string WithErrorText(const std::string& text, int error) {
    char systemBuf[256];
    const char* systemText = SystemErrorText(error, systemBuf, sizeof systemBuf);
    if (systemText != nullptr) return text + " -\n\n" + systemText + ".";
    return text + " -\n\nError " + std::to_string(error) + ".";
}
