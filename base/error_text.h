// The system's words for an error number, as the boxes, the status line and the port's
// failure texts show them. Any thread.
#pragma once

#include <cstddef>

// The system's text for an error number (strerror), or null when it has none.
const char* SystemErrorText(int error, char* buf, std::size_t size);
