#include "settings/preferences.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <functional>

#include "base/diag.h"
#include "platform/config_folder.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"
#include "settings/old_preferences.h"

namespace {

// The names an old file may have spelt in another case: the registry matched them so.
constexpr const char* kKnownNames[] = {
    preference::kDontShowWelcome,
    preference::kKeepEverySession,
    preference::kKeepSessionsLimitMb,
    preference::kAlarmSound,
    preference::kAlarmRecord,
    preference::kAlarmRecordSeconds,
    preference::kRemoteBroker,
    preference::kRemoteName,
    preference::kShareBroker,
    preference::kShareName,
    preference::kPlots,
    preference::kRecentRecordings,
};

QString Key(const char* name) { return QString::fromLatin1(name); }

// Written at once, so a failure is known where it happens.
bool Written(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    errno = EACCES;
    Trace("preferences: %s could not be written\n", settings.fileName().toLocal8Bit().constData());
    return false;
}

bool WithSettings(const std::function<void(QSettings&)>& write) {
    const QString path = PreferencesPath();
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (!MakeFolders(ConfigFolder(), 0700)) return false;
    QSettings settings(path, QSettings::IniFormat);
    write(settings);
    return Written(settings);
}

void WriteRecent(QSettings& settings, const RecentRecordings& recent) {
    settings.remove(Key(preference::kRecentRecordings));
    settings.beginWriteArray(Key(preference::kRecentRecordings),
                             static_cast<int>(recent.paths().size()));
    for (std::size_t i = 0; i < recent.paths().size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("path"), QString::fromStdString(recent.paths()[i]));
    }
    settings.endArray();
}

}  // namespace

QString PreferencesPath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? QString() : QString::fromStdString(folder + "/orvane.conf");
}

std::optional<int> IntPreference(const char* name) {
    const QString path = PreferencesPath();
    if (path.isEmpty()) return std::nullopt;
    const QSettings settings(path, QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(Key(name)).toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<std::string> TextPreference(const char* name) {
    const QString path = PreferencesPath();
    if (path.isEmpty()) return std::nullopt;
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(Key(name));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

QByteArray BytesPreference(const char* name) {
    const QString path = PreferencesPath();
    if (path.isEmpty()) return {};
    return QSettings(path, QSettings::IniFormat).value(Key(name)).toByteArray();
}

bool SetIntPreference(const char* name, int value) {
    const bool stored = WithSettings([&](QSettings& s) { s.setValue(Key(name), value); });
    Trace("preferences: set \"%s\" = %d -> %d\n", name, value, stored ? 1 : 0);
    return stored;
}

bool SetTextPreference(const char* name, const std::string& text) {
    return WithSettings([&](QSettings& s) { s.setValue(Key(name), QString::fromStdString(text)); });
}

bool SetBytesPreference(const char* name, const QByteArray& bytes) {
    return WithSettings([&](QSettings& s) { s.setValue(Key(name), bytes); });
}

RecentRecordings RecentRecordingsPreference() {
    const QString path = PreferencesPath();
    if (path.isEmpty()) return {};
    QSettings settings(path, QSettings::IniFormat);
    std::vector<std::string> paths;
    const int count = settings.beginReadArray(Key(preference::kRecentRecordings));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        // An entry edited into something else than a path (a list, a number) is left out.
        const QVariant value = settings.value(QStringLiteral("path"));
        if (value.typeId() == QMetaType::QString) paths.push_back(value.toString().toStdString());
    }
    settings.endArray();
    return RecentRecordings::FromPaths(paths);
}

bool SetRecentRecordingsPreference(const RecentRecordings& recent) {
    return WithSettings([&](QSettings& s) { WriteRecent(s, recent); });
}

bool ImportOldPreferences() {
    const QString path = PreferencesPath();
    if (path.isEmpty() || QFileInfo::exists(path)) return false;
    std::string file;
    if (ReadWholeFile(OldPreferencesPath().c_str(), file) != 0) return false;
    const std::vector<OldPreference> values = ReadOldPreferences(file);
    if (values.empty()) return false;
    return WithSettings([&](QSettings& settings) {
        for (const OldPreference& value : values) {
            std::string name = value.name;
            for (const char* known : kKnownNames) {
                if (EqualsIgnoreCase(name, known)) name = known;
            }
            if (name == preference::kRecentRecordings && value.text) {
                WriteRecent(settings, RecentRecordings::Parse(*value.text));
            } else if (value.dword) {
                settings.setValue(QString::fromStdString(name), static_cast<int>(*value.dword));
            } else if (value.text) {
                settings.setValue(QString::fromStdString(name),
                                  QString::fromStdString(*value.text));
            }
        }
        Trace("preferences: took %zu values over from %s\n", values.size(),
              OldPreferencesPath().c_str());
    });
}
