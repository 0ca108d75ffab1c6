// The private-profile (INI) functions the settings file is read and written with, with the
// behaviour of their Windows namesakes: section and key names match case-insensitively,
// blanks around names and values are ignored, one pair of matching quotes around a value is
// removed on reading, ';' starts a comment line, the first of duplicate sections or keys
// wins. Every call opens, reads or rewrites, and closes the file; no state is kept, so the
// functions may run on any thread (two writers of one file race like any two programs).
//
// Files are UTF-8. A line that is not valid UTF-8 is read as Windows-1252. Lengths and sizes
// are in bytes (char units, as the A functions); a cut never splits a UTF-8 sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Copies the value of `key` in `section` of the file `path` into `buf` (at most size - 1
// bytes, always zero-terminated when size > 0) and returns the number of bytes copied.
// When the file, the section or the key is missing, or `path` is empty or null, the default
// (without its trailing blanks) is copied instead.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buf, uint32_t size, const char* path);

// Sets `key` in `section` of `path` to `value`, creating the file (the folder must exist) and
// the section as needed and keeping every other line byte for byte. Line breaks in `value`
// become single spaces, so a value can never add lines. Returns nonzero on success; 0 with
// errno set on failure (EACCES for an empty path, EINVAL for a null argument or a name that
// could not be read back: one with a line break, '=' in a key, ']' in a section).
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* path);

// The in-memory forms of the two, on the bytes of a whole file.
// Finds the value as the reader sees it (quotes removed, UTF-8); false when absent.
bool ProfileFindValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string& value);
// The file's bytes after setting the value; `value` must hold no line break.
std::string ProfileWithValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value);
