#include "settings/mycfgstore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/diag.h"
#include "platform/profile.h"
#include "platform/text_codec.h"

namespace {

// Room for kCfgMaxValueChars characters of up to four bytes each, and then some: a value
// cut at the buffer's end always has more than kCfgMaxValueChars characters left, so the
// length check below also catches every cut value.
constexpr uint32_t kReadBufferSize = 4 * kCfgMaxValueChars + 5;

}  // namespace

int MyCfgStore::CfgSetStr(const char* section, const char* key, const char* value) {
    ORV_ASSERT(!m_path.empty());
    return WritePrivateProfileString(section, key, value, m_path.c_str());
}

int MyCfgStore::CfgSetStr(const char* section, int key, const char* value) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", key);
    return CfgSetStr(section, name, value);
}

int MyCfgStore::CfgSetInt(const char* section, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return CfgSetStr(section, key, text);
}

int MyCfgStore::CfgGetStr(const char* section, const char* key, std::string& out,
                          const char* szDefault) {
    ORV_ASSERT(szDefault != nullptr);
    char buf[kReadBufferSize];
    const uint32_t n = GetPrivateProfileString(section, key, szDefault != nullptr ? szDefault : "",
                                               buf, sizeof buf, m_path.c_str());
    out.assign(buf, n);
    if (CountCodePoints(out) > static_cast<std::size_t>(kCfgMaxValueChars)) {
        errno = EOVERFLOW;
        return 0;
    }
    return 1;
}

int MyCfgStore::CfgGetStr(const char* section, int key, std::string& out, const char* szDefault) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", key);
    return CfgGetStr(section, name, out, szDefault);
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
    if (number > INT_MAX) {
        *pnValue = INT_MAX;
    } else if (number < INT_MIN) {
        *pnValue = INT_MIN;
    } else {
        *pnValue = static_cast<int>(number);
    }
    return 1;
}
