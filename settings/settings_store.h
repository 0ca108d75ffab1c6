// SettingsStore: reads and writes the values of one settings file (INI format) with the
// rules of platform/ini_file.h. It reads the file once, at the first read or at
// ReadFile, and looks every value up in that text; values set are kept until WriteFile
// puts them all into the file in one replacement, so a reader, or a save killed half-way,
// never sees some of them without the others. A store made without a path reads no file:
// every read gives its default and succeeds. Each operation returns nonzero on success. A
// store lives for one load or one save, on the window's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"

// The longest value a read gives back: the label editor's limit, so every label it accepts
// survives a save and a load. A longer value makes its read fail.
inline constexpr int kMaxSettingChars = 128;

class SettingsStore {
  public:
    SettingsStore() = default;
    explicit SettingsStore(const char* path) : m_path(path != nullptr ? path : "") {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Reads the file for the reads that follow. A missing file reads as empty (every read
    // gives its default). Returns 0 with errno set when the file exists but cannot be read
    // (no permission, a folder, a FIFO); the reads then give their defaults too.
    int ReadFile();

    // After ReadFile: true when the file read is text (no NUL byte) holding a section of that
    // name; a file without any of the program's sections is no settings file.
    bool HasSection(const char* section) const;
    // After ReadFile: the file was there (a missing file reads as empty).
    bool fileFound() const { return m_fileFound; }

    // Keep a value for WriteFile; fail only for a store without a path. A value is saved
    // so that it reads back exactly (in double quotes where the reader would change it).
    int Set(const char* section, const char* key, const char* value);
    int Set(const char* section, int key, const char* value);
    int SetInt(const char* section, const char* key, int value);

    // Writes every value set so far, in the order set, with one locked replacement of the
    // file. On failure (errno set) the file is as it was.
    int WriteFile();

    // `out` receives the value, or `defaultText` when the key, its section or the file is
    // missing. Fails (errno EOVERFLOW) for a value longer than kMaxSettingChars characters;
    // callers then ignore `out`.
    int Get(const char* section, const char* key, std::string& out, const char* defaultText);
    int Get(const char* section, int key, std::string& out, const char* defaultText);

    // Reads the text as strtol does with base 0 (010 is 8, 0x10 is 16, abc is 0, 12abc is 12),
    // clamped to the 32-bit range. On failure `value` is left as it was.
    int GetInt(const char* section, const char* key, int& value, const char* defaultText);

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
    std::string m_fileText;         // what ReadFile read; m_view points into it
    std::optional<IniView> m_view;  // set once the file was read
    std::vector<IniValue> m_pending;
    bool m_fileFound = false;
};
