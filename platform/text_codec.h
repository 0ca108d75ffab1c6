// Text helpers for the settings files: UTF-8 checking, the Windows-1252 fallback for lines
// written by older tools, code-point counting and cutting, and splitting a file into lines
// that keep their own line ends. Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

bool IsValidUtf8(std::string_view text);

// Every byte as its Windows-1252 character, in UTF-8. The five bytes that code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number.
std::string Windows1252ToUtf8(std::string_view bytes);

// `bytes` itself when it is valid UTF-8, else its Windows-1252 reading.
std::string DecodeLine(std::string_view bytes);

// Number of code points in valid UTF-8 text.
std::size_t CountCodePoints(std::string_view utf8);

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a code point
// boundary; its length in bytes.
std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t maxBytes);

// One line of a text file: its content and its own line end ("\r\n", "\n", or empty for a
// last line without one).
struct TextLine {
    std::string_view text;
    std::string_view end;
};

// Splits at "\n"; a "\r" right before it belongs to the line end. The views point into
// `file`, which must outlive them.
std::vector<TextLine> SplitLines(std::string_view file);

// The line end a rewrite of `file` uses for new lines: that of its first line, "\r\n" when it
// has none.
std::string_view PreferredLineEnd(std::string_view file);

// ASCII-only case-insensitive comparison (section, key and value names).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// `text` without leading and trailing blanks (space, tab, CR, VT, FF).
std::string_view TrimBlanks(std::string_view text);
