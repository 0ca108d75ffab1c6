#include "ui/recording_preferences.h"

#include "session/user_settings.h"

namespace {

constexpr const char* kKeepEverySession = "KeepEverySession";
constexpr const char* kKeepLimitMb = "KeepSessionsLimitMB";

}  // namespace

RecordingPreferences LoadRecordingPreferences() {
    RecordingPreferences preferences;
    uint32_t value = 0;
    if (PrefsGetDword(kKeepEverySession, &value)) preferences.keepEverySession = value != 0;
    if (PrefsGetDword(kKeepLimitMb, &value) && value > 0) {
        preferences.keepLimitBytes = int64_t{value} << 20;
    }
    return preferences;
}

bool SaveKeepEverySession(bool keep) { return PrefsSetDword(kKeepEverySession, keep ? 1 : 0); }
