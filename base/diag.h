// Diagnostics shared by every layer: the trace channel, the log-line formatter and the
// assertion reporter, whose box goes through base/message_box.h. Any thread may call them.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

// The caption of every box, "Orvane".
extern const char g_appName[];
// Set when an assertion box is answered with Cancel; never cleared.
extern std::atomic<int> g_assertsDisabled;

// Where trace text goes. Trace stands in for a debugger channel that nobody sees unless they
// attach, so by default it goes nowhere; the dashboard's --trace (or ORVANE_TRACE=1) installs
// TraceToStderr, and tests install a capturing writer.
using TraceWriter = void (*)(const char* text, std::size_t length);
void SetTraceWriter(TraceWriter writer);  // null restores the default (nowhere)
// Writes each call to standard error whole before another thread's (one write(), and the rest
// of one the stream took only in part), so lines of two threads never interleave.
void TraceToStderr(const char* text, std::size_t length);

// Formats into a 512-character buffer (longer texts are cut) and writes it to the trace in one
// call of the writer; so does every other trace of this file.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats one log line (at most 510 characters, so its trace copy with "\n" fits the trace
// buffer) into `line` and writes that copy to the trace. Log implementations share it.
void FormatLogLine(char (&line)[512], const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// Reports a failed condition: one trace of three lines, then (unless disabled) an OK/Cancel
// box.
// Returns nonzero when the caller is to break into the debugger.
int AssertFailed(const char* file, int line, const char* text);

// Breaks into the debugger when one is attached; otherwise does nothing.
void DebugBreak();

// Checks an invariant; the condition is evaluated once and execution always goes on.
#define ORV_ASSERT(cond) ORV_ASSERT_AS(cond, #cond)

// The same, with the condition's text given separately: for reports whose text must read
// exactly as a condition is written elsewhere (its spacing, or a macro we do not have).
#define ORV_ASSERT_AS(cond, text)                                                               \
    do {                                                                                        \
        if (!(cond) && AssertFailed(__FILE__, __LINE__, "\"" text "\" is false")) DebugBreak(); \
    } while (0)
