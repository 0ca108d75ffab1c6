/*
 * Formats message texts and passes them to whichever presenter is installed, so code below the
 * user interface can show a box without knowing the toolkit. Both formatting functions end in
 * ShowBox, which returns the presenter's answer, or 0 at once when there is none.
 */
#include "base/message_box.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error_text.h"

// Every text here is cut at the end of its fixed buffer on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {

// Not owned: whoever installs a presenter must set null before destroying it, as OrvApp does with
// the one on its stack.
std::atomic<BoxPresenter*> g_boxPresenter{nullptr};

}  // namespace

void SetBoxPresenter(BoxPresenter* presenter) { g_boxPresenter.store(presenter); }

int ShowBox(void* owner, const char* text, const char* caption, unsigned type) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // changes it in between.
    BoxPresenter* presenter = g_boxPresenter.load();
    if (presenter == nullptr) return 0;
    return presenter->ShowMessageBox(owner, text, caption, type);
}

int MsgBox(void* owner, unsigned type, const char* caption, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return ShowBox(owner, buf, caption, type);
}

int ErrorBox(int error, void* owner, unsigned type, const char* caption, const char* format, ...) {
    char callerText[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(callerText, sizeof callerText, format, args);
    va_end(args);

    char systemBuf[256];
    // The result may point into systemBuf, so that buffer has to live until boxText is built.
    const char* systemText = SystemErrorText(error, systemBuf, sizeof systemBuf);
    char boxText[512];
    if (systemText != nullptr) {
        std::snprintf(boxText, sizeof boxText, "%s -\n\n%s.", callerText, systemText);
    } else {
        // Reached for zero, negative and unknown numbers: error -5 with the text "Cannot read"
        // shows "Cannot read -", an empty line and "Error -5."
        std::snprintf(boxText, sizeof boxText, "%s -\n\nError %d.", callerText, error);
    }
    return ShowBox(owner, boxText, caption, type);
}
