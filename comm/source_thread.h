// Starting a source's thread. std::thread reports a failure to start by throwing; a source
// reports it as a SourceEnd instead: the error number (EAGAIN when the library gives none) and
// `what` failed. The caller undoes what it prepared for the thread (closes its gate).
#pragma once

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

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
