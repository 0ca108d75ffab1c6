// SIGINT and SIGTERM as a flag the tool's loops poll, and the absolute-time pacing they
// sleep with. Installed once per run, on the main thread.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

// Handlers without SA_RESTART, so a write blocked on a full pty returns; SIGPIPE ignored.
void InstallStopHandlers();
// Raised by SIGINT or SIGTERM.
const std::atomic<bool>& StopRequested();
// A descriptor (an eventfd) the handler also writes to, so a loop waiting on it looks at
// StopRequested at once, whichever thread took the signal; -1: none.
void SetStopWake(int fd);

void AddNanoseconds(struct timespec* t, int64_t ns);
// Sleeps until `when` on CLOCK_MONOTONIC; false when a stop signal came first.
bool SleepUntil(const struct timespec& when);
