// Any bytes as the old preference file (registry.reg): the reader never crashes, each value it
// gives is a dword or a text, and of two names that differ only in case it gives the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/old_preferences.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::set<std::string> names;
    for (const OldPreference& value : ReadOldPreferences(file)) {
        Check(value.dword.has_value() != value.text.has_value());
        Check(names.insert(Lower(value.name)).second);
    }
    return 0;
}
