#include "ui/alarm_preferences.h"

#include <algorithm>
#include <cstdint>

#include "session/alarm_recording.h"
#include "session/user_settings.h"

namespace {

constexpr const char* kSound = "AlarmSound";
constexpr const char* kRecord = "AlarmRecord";
constexpr const char* kRecordSeconds = "AlarmRecordSeconds";
constexpr const char* kNotifyReviews = "AlarmNotifyReviews";

}  // namespace

AlarmPreferences LoadAlarmPreferences() {
    AlarmPreferences preferences;
    uint32_t value = 0;
    if (PrefsGetDword(kSound, &value)) preferences.sound = value != 0;
    if (PrefsGetDword(kRecord, &value)) preferences.recordOnAlarm = value != 0;
    if (PrefsGetDword(kNotifyReviews, &value)) preferences.notifyReviews = value != 0;
    if (PrefsGetDword(kRecordSeconds, &value)) {
        preferences.recordSeconds = static_cast<int>(
            std::clamp<uint32_t>(value, AlarmRecording::kMinSeconds, AlarmRecording::kMaxSeconds));
    }
    return preferences;
}

bool SaveAlarmPreferences(const AlarmPreferences& preferences) {
    return PrefsSetDword(kSound, preferences.sound ? 1 : 0) &&
           PrefsSetDword(kRecord, preferences.recordOnAlarm ? 1 : 0) &&
           PrefsSetDword(kNotifyReviews, preferences.notifyReviews ? 1 : 0) &&
           PrefsSetDword(kRecordSeconds, static_cast<uint32_t>(preferences.recordSeconds));
}
