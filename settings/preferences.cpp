/*
 * Passes signed integers through the store's unsigned 32-bit values by cast, so -1 is stored as
 * 4294967295 and reads back as -1.
 */
#include "settings/preferences.h"

#include <cstdint>

#include "base/diag.h"
#include "platform/prefs.h"

int WriteIntPreference(const char* name, int value) {
    const int result = PrefsSetDword(name, static_cast<uint32_t>(value)) ? 1 : 0;
    Trace("preferences: set \"%s\" = %d -> %d\n", name != nullptr ? name : "", value, result);
    return result;
}

int ReadIntPreference(const char* name, int* value) {
    uint32_t stored = 0;
    int result = 0;
    if (value != nullptr && PrefsGetDword(name, &stored)) {
        *value = static_cast<int>(stored);
        result = 1;
    }
    // After a failed read this shows the caller's own value, or 0 for a null pointer.
    Trace("preferences: get \"%s\" = %d -> %d\n", name != nullptr ? name : "",
          value != nullptr ? *value : 0, result);
    return result;
}
