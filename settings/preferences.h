// The program's per-user preferences: QSettings in INI form, in $XDG_CONFIG_HOME/orvane/
// orvane.conf (the configuration folder of platform/config_folder.h). Every preference's
// name is written here once; readers give their own default for a value not stored.
//
// On a first start without orvane.conf the values of an older registry.reg beside it are
// taken over once (ImportOldPreferences; the old file is left alone and never written).
//
// Stateless: each call reads or writes the file through a QSettings of its own. The window's
// thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "settings/recent_recordings.h"

namespace preference {
inline constexpr char kDontShowWelcome[] = "DontShowWelcomeVersion";
inline constexpr char kKeepEverySession[] = "KeepEverySession";
inline constexpr char kKeepSessionsLimitMb[] = "KeepSessionsLimitMB";
inline constexpr char kAlarmSound[] = "AlarmSound";
inline constexpr char kAlarmRecord[] = "AlarmRecord";
inline constexpr char kAlarmRecordSeconds[] = "AlarmRecordSeconds";
inline constexpr char kRemoteBroker[] = "RemoteBroker";
inline constexpr char kRemoteName[] = "RemoteName";
inline constexpr char kShareBroker[] = "ShareBroker";
inline constexpr char kShareName[] = "ShareName";
inline constexpr char kPlots[] = "Plots";
inline constexpr char kRecentRecordings[] = "RecentRecordings";
inline constexpr char kWindowGeometry[] = "WindowGeometry";
}  // namespace preference

// The file's path; empty when there is no home folder.
QString PreferencesPath();

// An integer preference; nothing when it is not stored or is no number.
std::optional<int> IntPreference(const char* name);
// A text preference; nothing when it is not stored.
std::optional<std::string> TextPreference(const char* name);
QByteArray BytesPreference(const char* name);
// Each stores one value; false with errno set when the file could not be written.
bool SetIntPreference(const char* name, int value);
bool SetTextPreference(const char* name, const std::string& text);
bool SetBytesPreference(const char* name, const QByteArray& bytes);

// File > Recent Recordings, one entry per path.
RecentRecordings RecentRecordingsPreference();
bool SetRecentRecordingsPreference(const RecentRecordings& recent);

// Takes the values of registry.reg over into orvane.conf when orvane.conf does not exist yet:
// integers as integers, texts as texts, the recent recordings' one text as its entries. True
// when it took something over.
bool ImportOldPreferences();
