#include "ui/alarm_preferences.h"

#include <algorithm>

#include "session/alarm_recording.h"
#include "settings/preferences.h"

AlarmPreferences LoadAlarmPreferences() {
    AlarmPreferences preferences;
    if (const auto value = IntPreference(preference::kAlarmSound)) preferences.sound = *value != 0;
    if (const auto value = IntPreference(preference::kAlarmRecord))
        preferences.recordOnAlarm = *value != 0;
    if (const auto value = IntPreference(preference::kAlarmRecordSeconds)) {
        preferences.recordSeconds =
            std::clamp(*value, AlarmRecording::kMinSeconds, AlarmRecording::kMaxSeconds);
    }
    return preferences;
}

bool SaveAlarmPreferences(const AlarmPreferences& preferences) {
    return SetIntPreference(preference::kAlarmSound, preferences.sound ? 1 : 0) &&
           SetIntPreference(preference::kAlarmRecord, preferences.recordOnAlarm ? 1 : 0) &&
           SetIntPreference(preference::kAlarmRecordSeconds, preferences.recordSeconds);
}
