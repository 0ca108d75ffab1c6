// Starting and ending a source's thread. std::thread reports a failure to start by throwing; a
// source reports it as a SourceEnd instead: the error number (EAGAIN when the library gives
// none) and `what` failed. The caller undoes what it prepared for the thread (closes its gate).
// Ending: once the owner has asked the thread to end and waited a bounded time for it, the
// gate closes and the thread is joined, or, when it did not end in time (stuck in a driver or
// a file), left to end alone: it reaches no receiver any more either way.
#pragma once

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "base/diag.h"
#include "comm/read_source.h"

template <typename Body>
bool StartSourceThread(std::thread& thread, Body&& body, const char* what, SourceEnd& error) {
    try {
        thread = std::thread(std::forward<Body>(body));
    } catch (const std::system_error& e) {
        error = SourceEnd{e.code().value() != 0 ? e.code().value() : EAGAIN, what};
        return false;
    }
    return true;
}

// Closes `gate` and joins `thread` when it `ended`; otherwise traces `stuck` and detaches it.
inline void FinishSourceThread(std::thread& thread, ReceiverGate& gate, bool ended,
                               const char* stuck) {
    gate.Close();
    if (ended) {
        thread.join();
    } else {
        Trace("%s\n", stuck);
        thread.detach();
    }
}
