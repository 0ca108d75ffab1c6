#include "ui/recording_preferences.h"

#include "settings/preferences.h"

RecordingPreferences LoadRecordingPreferences() {
    RecordingPreferences preferences;
    if (const auto value = IntPreference(preference::kKeepEverySession))
        preferences.keepEverySession = *value != 0;
    if (const auto value = IntPreference(preference::kKeepSessionsLimitMb); value && *value > 0)
        preferences.keepLimitBytes = int64_t{*value} << 20;
    return preferences;
}

bool SaveKeepEverySession(bool keep) {
    return SetIntPreference(preference::kKeepEverySession, keep ? 1 : 0);
}
