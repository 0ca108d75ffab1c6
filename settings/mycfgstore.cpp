/*
 * Reads look values up in one view of the file's text, built by the first CfgGetStr if CfgReadFile
 * has not run. Writes collect in m_pending and reach the disk only through CfgWriteFile, so a
 * value just set is not seen by a later read of the same store. The overloads for integer keys and
 * values turn the number into decimal text and call the string versions, which hold the checks.
 */
#include "settings/mycfgstore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/diag.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace {

std::string Decimal(int number) {
    // The longest 32-bit number, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return text;
}

}  // namespace

int MyCfgStore::CfgReadFile() {
    int error = 0;
    if (!m_path.empty()) {
        error = ReadWholeFile(m_path.c_str(), m_fileText);
        if (error == ENOENT) error = 0;
    }
    // The view is built after a failed read too, so later reads find m_view set and do not try the
    // file again.
    m_view.emplace(m_fileText);
    if (error == 0) return 1;
    errno = error;
    return 0;
}

int MyCfgStore::CfgSetStr(const char* section, const char* key, const char* value) {
    ORV_ASSERT(!m_path.empty());
    if (m_path.empty()) {
        errno = EACCES;
        return 0;
    }
    if (section == nullptr || key == nullptr || value == nullptr) {
        errno = EINVAL;
        return 0;
    }
    m_pending.push_back({section, key, ProfileExactValue(value)});
    return 1;
}

int MyCfgStore::CfgSetStr(const char* section, int key, const char* value) {
    return CfgSetStr(section, Decimal(key).c_str(), value);
}

int MyCfgStore::CfgSetInt(const char* section, const char* key, int value) {
    return CfgSetStr(section, key, Decimal(value).c_str());
}

int MyCfgStore::CfgWriteFile() { return WritePrivateProfileValues(m_path.c_str(), m_pending); }

int MyCfgStore::CfgGetStr(const char* section, const char* key, std::string& out,
                          const char* szDefault) {
    ORV_ASSERT(szDefault != nullptr);
    if (!m_view) {
        // A file that cannot be read reads as missing, as the profile reader treats it.
        const int savedErrno = errno;
        CfgReadFile();
        errno = savedErrno;
    }
    out = m_view->Get(section != nullptr ? section : "", key != nullptr ? key : "", szDefault);
    // The limit counts code points, not bytes, and a default is measured like a stored value.
    if (CountCodePoints(out) > static_cast<std::size_t>(kCfgMaxValueChars)) {
        errno = EOVERFLOW;
        return 0;
    }
    return 1;
}

int MyCfgStore::CfgGetStr(const char* section, int key, std::string& out, const char* szDefault) {
    return CfgGetStr(section, Decimal(key).c_str(), out, szDefault);
}

int MyCfgStore::CfgGetInt(const char* section, const char* key, int* pnValue,
                          const char* szDefault) {
    ORV_ASSERT(pnValue != nullptr);
    std::string text;
    if (pnValue == nullptr || !CfgGetStr(section, key, text, szDefault)) return 0;
    // strtol reports overflow through errno, which belongs to the caller's failure report.
    const int savedErrno = errno;
    const long number = std::strtol(text.c_str(), nullptr, 0);
    errno = savedErrno;
    // Where long has 64 bits, "3000000000" parses whole and is cut to 2147483647 here; where it
    // has 32, strtol has already clamped it.
    if (number > INT_MAX) {
        *pnValue = INT_MAX;
    } else if (number < INT_MIN) {
        *pnValue = INT_MIN;
    } else {
        *pnValue = static_cast<int>(number);
    }
    return 1;
}
