#include "base/error_text.h"

#include <cstring>

const char* SystemErrorText(int error, char* buf, std::size_t size) {
    if (error <= 0) return nullptr;
    // The GNU strerror_r returns "Unknown error N" for numbers it has no text for.
    const char* text = strerror_r(error, buf, size);
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return nullptr;
    return text;
}
