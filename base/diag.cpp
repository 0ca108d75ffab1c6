#include "base/diag.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/message_box.h"

// Every text here is cut at the end of its fixed buffer on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

const char g_appName[] = "Orvane";
std::atomic<int> g_assertsDisabled{0};

namespace {

void WriteNowhere(const char*, std::size_t) {}

// Never null, because SetTraceWriter swaps null for WriteNowhere; TraceText can therefore call it
// without a check.
std::atomic<TraceWriter> g_traceWriter{&WriteNowhere};

void TraceText(const char* text) {
    g_traceWriter.load(std::memory_order_relaxed)(text, std::strlen(text));
}

// Linux reports the tracing process as TracerPid, 0 when there is none. A file that cannot be
// opened or lacks the field also counts as no debugger, so DebugBreak then raises nothing.
bool DebuggerAttached() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return false;
    char line[256];
    int tracer = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "TracerPid: %d", &tracer) == 1) break;
    }
    std::fclose(f);
    return tracer != 0;
}

}  // namespace

void SetTraceWriter(TraceWriter writer) {
    g_traceWriter.store(writer != nullptr ? writer : &WriteNowhere);
}

void TraceToStderr(const char* text, std::size_t length) {
    // A stream that takes part of a write (a socket, a full pipe) gets the rest before any
    // other thread's text: stderr's own stdio lock keeps our writes and Qt's fprintf apart.
    ::flockfile(stderr);
    while (length > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a failed trace write is ignored
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    ::funlockfile(stderr);
}

void Trace(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);  // cuts at the buffer's end
    va_end(args);
    TraceText(buf);
}

void FormatLogLine(char (&line)[512], const char* format, va_list args) {
    std::vsnprintf(line, sizeof line, format, args);
    // vsnprintf can leave 511 characters. Ending at 510 leaves room for the newline: 510 + 1 + the
    // final null fill Trace's 512 bytes exactly.
    line[510] = '\0';
    Trace("%s\n", line);
}

int AssertFailed(const char* file, int line, const char* text) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "\nASSERTION FAILED %s,%d:\n", file, line);
    // The header and the condition in one write, so another thread's trace never lands
    // between them.
    const std::string report = std::string(buf) + text + "\n";
    TraceText(report.c_str());
    if (g_assertsDisabled.load(std::memory_order_relaxed)) return 0;

    std::snprintf(buf, sizeof buf,
                  "\nWarning: assertion failed %s,%d:\n%s\n\n"
                  "Select OK to BREAK, Cancel to disable further asserts.",
                  file, line, text);
    Box box;
    box.caption = g_appName;
    box.text = buf;
    box.acceptText = "OK";
    box.rejectText = "Cancel";
    if (ShowBox(box) == BoxAnswer::kReject) {
        g_assertsDisabled.store(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

void DebugBreak() {
    // Without a debugger SIGTRAP would end the program; the assertion contract is to go on.
    if (DebuggerAttached()) ::raise(SIGTRAP);
}
