// The recording choices kept in the per-user preferences (settings/preferences.h): keep every port
// session ("KeepEverySession") and how much of the recordings folder those may fill
// ("KeepSessionsLimitMB", 2048 by default). Missing or damaged values read as the defaults.
// Window's thread.
#pragma once

#include <cstdint>

#include "session/session_archive.h"

struct RecordingPreferences {
    bool keepEverySession = false;
    int64_t keepLimitBytes = SessionArchive::kDefaultLimitBytes;
};

RecordingPreferences LoadRecordingPreferences();
// Keep every session on or off; false with errno set when the store could not be written.
bool SaveKeepEverySession(bool keep);
