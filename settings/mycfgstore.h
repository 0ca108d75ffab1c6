// MyCfgStore: reads and writes single values of one settings file (INI format) through the
// private-profile functions. It holds only the file's path; every call opens, reads or
// rewrites, and closes the file. A store made without a path reads no file: every read gives
// its default and succeeds. Each operation returns nonzero on success. A store lives for one
// load or one save, on the window's thread.
#pragma once

#include <string>

// The longest value a read gives back: the label editor's limit, so every label it accepts
// survives a save and a load. A longer value makes its read fail.
inline constexpr int kCfgMaxValueChars = 128;

class MyCfgStore {
  public:
    MyCfgStore() = default;
    explicit MyCfgStore(const char* path) : m_path(path != nullptr ? path : "") {}

    int CfgSetStr(const char* section, const char* key, const char* value);
    int CfgSetStr(const char* section, int key, const char* value);
    int CfgSetInt(const char* section, const char* key, int value);

    // `out` receives the value, or `szDefault` when the key, its section or the file is
    // missing. Fails (errno EOVERFLOW) for a value longer than kCfgMaxValueChars characters;
    // callers then ignore `out`.
    int CfgGetStr(const char* section, const char* key, std::string& out, const char* szDefault);
    int CfgGetStr(const char* section, int key, std::string& out, const char* szDefault);

    // Reads the text as strtol does with base 0 (010 is 8, 0x10 is 16, abc is 0, 12abc is 12),
    // clamped to the 32-bit range. On failure *pnValue is left as it was.
    int CfgGetInt(const char* section, const char* key, int* pnValue, const char* szDefault);

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};
