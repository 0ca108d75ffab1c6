// MyCfgStore: reads and writes the values of one settings file (INI format) with the
// private-profile functions' rules. It reads the file once, at the first read or at
// CfgReadFile, and looks every value up in that text; values set are kept until CfgWriteFile
// puts them all into the file in one replacement, so a reader, or a save killed half-way,
// never sees some of them without the others. A store made without a path reads no file:
// every read gives its default and succeeds. Each operation returns nonzero on success. A
// store lives for one load or one save, on the window's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"

// The longest value a read gives back: the label editor's limit, so every label it accepts
// survives a save and a load. A longer value makes its read fail.
inline constexpr int kCfgMaxValueChars = 128;

class MyCfgStore {
  public:
    MyCfgStore() = default;
    explicit MyCfgStore(const char* path) : m_path(path != nullptr ? path : "") {}
    MyCfgStore(const MyCfgStore&) = delete;
    MyCfgStore& operator=(const MyCfgStore&) = delete;

    // Reads the file for the reads that follow. A missing file reads as empty (every read
    // gives its default). Returns 0 with errno set when the file exists but cannot be read
    // (no permission, a folder, a FIFO); the reads then give their defaults too.
    int CfgReadFile();

    // Keep a value for CfgWriteFile; fail only for a store without a path. A value is saved
    // so that it reads back exactly (in double quotes where the reader would change it).
    int CfgSetStr(const char* section, const char* key, const char* value);
    int CfgSetStr(const char* section, int key, const char* value);
    int CfgSetInt(const char* section, const char* key, int value);

    // Writes every value set so far, in the order set, with one locked replacement of the
    // file. On failure (errno set) the file is as it was.
    int CfgWriteFile();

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
    std::string m_fileText;             // what CfgReadFile read; m_view points into it
    std::optional<ProfileView> m_view;  // set once the file was read
    std::vector<ProfileValue> m_pending;
};
