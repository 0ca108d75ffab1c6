// Any bytes as the preference store: the reader never crashes, and a dword or a text just
// written is the value read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/prefs.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    uint32_t value = 0;
    PrefsFindDword(file, "DontShowWelcomeVersion", value);
    PrefsFindDword(file, "", value);

    const std::string written = PrefsWithDword(file, "DontShowWelcomeVersion", 0x12345678);
    uint32_t readBack = 0;
    Check(PrefsFindDword(written, "DontShowWelcomeVersion", readBack));
    Check(readBack == 0x12345678);

    std::string text;
    PrefsFindText(file, "Plots", text);
    const std::string withText = PrefsWithText(written, "Plots", "a\"b\\c");
    Check(PrefsFindText(withText, "Plots", text) && text == "a\"b\\c");
    Check(PrefsFindDword(withText, "DontShowWelcomeVersion", readBack) && readBack == 0x12345678);
    return 0;
}
