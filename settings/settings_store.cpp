#include "settings/settings_store.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/diag.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace {

std::string Decimal(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return text;
}

}  // namespace

int SettingsStore::ReadFile() {
    int error = 0;
    if (!m_path.empty()) {
        error = ReadWholeFile(m_path.c_str(), m_fileText);
        // Must come before ENOENT is turned into success below. A file that exists but fails to
        // read counts as found; a store without a path leaves the flag false.
        m_fileFound = error != ENOENT;
        if (error == ENOENT) error = 0;
    }
    // The view points into m_fileText, so it is rebuilt whenever that text has been read anew.
    m_view.emplace(m_fileText);
    if (error == 0) return 1;
    errno = error;
    return 0;
}

bool SettingsStore::HasSection(const char* section) const {
    if (!m_view || m_fileText.find('\0') != std::string::npos) return false;
    return m_view->HasSection(section);
}

int SettingsStore::Set(const char* section, const char* key, const char* value) {
    ORV_ASSERT(!m_path.empty());
    if (m_path.empty()) {
        errno = EACCES;
        return 0;
    }
    if (section == nullptr || key == nullptr || value == nullptr) {
        errno = EINVAL;
        return 0;
    }
    m_pending.push_back({section, key, IniExactValue(value)});
    return 1;
}

int SettingsStore::Set(const char* section, int key, const char* value) {
    return Set(section, Decimal(key).c_str(), value);
}

int SettingsStore::SetInt(const char* section, const char* key, int value) {
    return Set(section, key, Decimal(value).c_str());
}

int SettingsStore::WriteFile() { return WriteIniValues(m_path.c_str(), m_pending); }

int SettingsStore::Get(const char* section, const char* key, std::string& out,
                       const char* defaultText) {
    ORV_ASSERT(defaultText != nullptr);
    if (!m_view) {
        // A file that cannot be read reads as missing, as the profile reader treats it.
        const int savedErrno = errno;
        ReadFile();
        // The failure of this implied read is hidden from the caller, who gets defaults; only a
        // direct ReadFile reports it.
        errno = savedErrno;
    }
    out = m_view->Get(section != nullptr ? section : "", key != nullptr ? key : "", defaultText);
    // 128 code points pass and 129 fail. By then `out` has already been overwritten.
    if (CountCodePoints(out) > static_cast<std::size_t>(kMaxSettingChars)) {
        errno = EOVERFLOW;
        return 0;
    }
    return 1;
}

int SettingsStore::Get(const char* section, int key, std::string& out, const char* defaultText) {
    return Get(section, Decimal(key).c_str(), out, defaultText);
}

int SettingsStore::GetInt(const char* section, const char* key, int& value,
                          const char* defaultText) {
    std::string text;
    if (!Get(section, key, text, defaultText)) return 0;
    // strtol reports overflow through errno, which belongs to the caller's failure report.
    const int savedErrno = errno;
    const long number = std::strtol(text.c_str(), nullptr, 0);
    errno = savedErrno;
    // With a 64-bit long, "0x80000000" parses as 2147483648 and becomes INT_MAX, not a negative
    // number.
    if (number > INT_MAX) {
        value = INT_MAX;
    } else if (number < INT_MIN) {
        value = INT_MIN;
    } else {
        value = static_cast<int>(number);
    }
    return 1;
}
