// Any bytes as a settings file: the reader never crashes, a value just written is the value
// read back, many values written at once give what as many single writes give, and a value
// written in its exact form reads back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text_codec.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::string value;
    IniFindValue(file, "Display", "SkipFrames", value);
    IniFindValue(file, "VUV.labels", "1201", value);
    IniFindValue(file, "", "", value);

    for (const char* section : {"Comm", "VUV.labels", "a"}) {
        const std::string written = IniWithValue(file, section, "Port", "v 1");
        std::string readBack;
        Check(IniFindValue(written, section, "Port", readBack));
        Check(readBack == "v 1");
    }

    const std::vector<IniValue> values = {
        {"Display", "SkipFrames", "0"}, {"Comm", "Port", "1"}, {"comm", "PORT", "2"},
        {"VUV.labels", "1201", "x"},    {"New", "k", "3"},     {" New ", "k", "4"},
        {"Display", " Extra ", "5"},    {"new", "j", "6"},     {"", "", "7"},
    };
    std::string oneByOne(file);
    for (const IniValue& v : values) {
        oneByOne = IniWithValue(oneByOne, v.section, v.key, v.value);
    }
    Check(IniView(file).WithValues(values) == oneByOne);

    // The input's first line as a label.
    const std::string label(file.substr(0, file.find_first_of("\r\n")));
    if (IsValidUtf8(label)) {
        const std::string written =
            IniWithValue("[VUV.labels]\r\n", "VUV.labels", "1201", IniExactValue(label));
        std::string readBack;
        Check(IniFindValue(written, "VUV.labels", "1201", readBack));
        Check(readBack == label);
    }
    return 0;
}
