// The INI reader and writer of the settings file (.cfg), with the rules that file has always
// been read by on Windows and here: section and key names match case-insensitively,
// blanks around names and values are ignored, one pair of matching quotes around a value is
// removed on reading, ';' starts a comment line, the first of duplicate sections or keys
// wins. Every call reads the file once; a write is one locked read-modify-replace of the
// whole file (file_replace.h), so two programs writing one file take turns. No state is kept
// between calls; the functions may run on any thread.
//
// Files are UTF-8. A line that is not valid UTF-8 is read as Windows-1252. Lengths and sizes
// are in bytes; a cut never splits a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text_codec.h"

// Copies the value of `key` in `section` of the file `path` into `buf` (at most size - 1
// bytes, always zero-terminated when size > 0) and returns the number of bytes copied.
// When the file, the section or the key is missing or cannot be read, or `path` is empty or
// null, the default (without its trailing blanks) is copied instead.
uint32_t ReadIniValue(const char* section, const char* key, const char* defaultValue, char* buf,
                      uint32_t size, const char* path);

// Sets `key` in `section` of `path` to `value`, creating the file (the folder must exist) and
// the section as needed and keeping every other line byte for byte. Line breaks in `value`
// become single spaces, so a value can never add lines. Returns nonzero on success; 0 with
// errno set on failure (EACCES for an empty path, EINVAL for a null argument or a name that
// could not be read back: one with a line break, '=' in a key, ']' in a section).
int WriteIniValue(const char* section, const char* key, const char* value, const char* path);

struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

// Sets all `values` in one replacement of the file: the result is that of one
// WriteIniValue per value in this order, but a reader or a killed writer never
// sees a file with only some of them. Fails as WriteIniValue does, writing none
// when any name is refused.
int WriteIniValues(const char* path, std::vector<IniValue> values);

// `value` as a value that reads back exactly: line breaks become single spaces, and a text
// that the reader would change (blanks at either end, or a matching pair of quotes around
// it) is put inside double quotes, of which the reader removes exactly that pair.
std::string IniExactValue(std::string_view value);

// A file's text parsed once, for looking up many values or setting many at once. Sections
// are found when it is made, the keys of a section when that section is first asked for.
// The text must outlive the view. Not for use by two threads at once.
class IniView {
  public:
    explicit IniView(std::string_view file);

    // True when the file has a section of that name.
    bool HasSection(std::string_view section) const { return FindSection(section) != nullptr; }
    // The value as the reader sees it (quotes removed, UTF-8); false when absent.
    bool Find(std::string_view section, std::string_view key, std::string& value) const;
    // The value, or when absent `defaultValue` without its trailing blanks (null: "").
    std::string Get(std::string_view section, std::string_view key, const char* defaultValue) const;

    // The file's bytes after setting every value in order, as that many single writes would
    // leave them. Values must hold no line break.
    std::string WithValues(const std::vector<IniValue>& values) const;

  private:
    // Lines are named by the offset of their first byte.
    struct Section {
        std::size_t header;  // the first header of that name
        std::size_t end;     // where the next header starts, or the file's size
    };
    // The key lines of a section, by the hash of their lower-cased names: a sorted list
    // rather than a map, as a section may hold a million keys and is asked for a few.
    struct Keys {
        std::vector<std::pair<uint64_t, std::size_t>> byHash;  // (hash, line), sorted
        std::size_t lastKey;  // the section's last key line (its header if none)
    };

    TextLine LineAt(std::size_t start) const;
    std::size_t NextLine(const TextLine& line) const;
    const Section* FindSection(std::string_view name) const;
    const Keys& KeysOf(const Section& section) const;
    // The first line of `keys` whose key is `lowerName`.
    std::optional<std::size_t> FirstKeyLine(const Keys& keys, std::string_view lowerName) const;

    std::string_view m_file;
    std::size_t m_lastLine = 0;
    std::unordered_map<std::string, Section> m_sections;   // by lower-cased name
    mutable std::unordered_map<std::size_t, Keys> m_keys;  // by header, filled on demand
};

// Single lookups and writes on the bytes of a whole file, as IniView does them.
bool IniFindValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string& value);
std::string IniWithValue(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value);
