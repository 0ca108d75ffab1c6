// The alarm choices kept in the per-user preferences (settings/preferences.h): a beep on critical
// alarms ("AlarmSound"), record on alarm ("AlarmRecord") and its seconds before and after
// ("AlarmRecordSeconds"). Missing or damaged values read as the defaults. Window's thread.
#pragma once

struct AlarmPreferences {
    bool sound = false;
    bool recordOnAlarm = false;
    int recordSeconds = 30;

    bool operator==(const AlarmPreferences&) const = default;
};

AlarmPreferences LoadAlarmPreferences();
// False with errno set when the store could not be written.
bool SaveAlarmPreferences(const AlarmPreferences& preferences);
