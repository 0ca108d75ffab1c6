// Any bytes as a settings file: the reader never crashes, and a value just written is the
// value read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::string value;
    ProfileFindValue(file, "Display", "SkipFrames", value);
    ProfileFindValue(file, "VUV.labels", "1201", value);
    ProfileFindValue(file, "", "", value);

    for (const char* section : {"Comm", "VUV.labels", "a"}) {
        const std::string written = ProfileWithValue(file, section, "Port", "v 1");
        std::string readBack;
        Check(ProfileFindValue(written, section, "Port", readBack));
        Check(readBack == "v 1");
    }
    return 0;
}
