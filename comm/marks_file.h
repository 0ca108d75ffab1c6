// The marks kept beside a capture, in FILE.pcap.marks: the user's bookmarks, and the alarms
// that fired while it was recorded. The capture itself is never rewritten.
//
// The file is UTF-8 text. Its first line is "# Orvane marks 1"; every other line is one mark,
//   <unix time in ns, decimal> <kind> <text to the end of the line>
// such as "1700000011950000000 critical No packet for 2 s". The kind is "bookmark",
// "warning" or "critical"; an unknown kind is read (and kept as it is) and shown as a
// bookmark. The text may be empty and holds no line break: line breaks become spaces. A line
// that does not read is skipped and the rest load. Writers replace the file in one step
// (platform/file_replace.h), under its lock, so a reader sees the old file or the new one
// and two writers (the window, an alarm appending) take turns without losing a line.
//
// No Qt; stateless, any thread. Results are 0 or an errno value: EBADMSG for a file that is
// not a marks file (another first line), EFBIG for one too large to read or to take a mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kMarksHeader = "# Orvane marks 1";
inline constexpr const char* kMarksSuffix = ".marks";

enum class MarkKind { kBookmark, kWarning, kCritical };

struct Mark {
    int64_t unixTimeNs = 0;
    std::string kind;  // as written: "bookmark", "warning", "critical" or another word
    std::string text;
    bool operator==(const Mark&) const = default;
};

// The file beside `capturePath`: "FILE.pcap" -> "FILE.pcap.marks".
std::string MarksPathFor(const std::string& capturePath);
// How a mark is shown: its kind, or a bookmark for a kind this program does not know.
MarkKind KindOf(const Mark& mark);
const char* KindWord(MarkKind kind);

// One line without its line end, and back; ParseMarkLine is false for a line that does not
// read (no time, a time out of range, no kind, a kind that is not a word).
std::string FormatMarkLine(const Mark& mark);
bool ParseMarkLine(std::string_view line, Mark& mark);

// The most a marks file holds: a write that would make it larger is refused. Reading takes
// a line more, as long as the longest line that reads: a file an earlier version appended
// one mark past the limit still loads. Larger files are refused rather than read.
inline constexpr std::size_t kMaxMarksFileBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxMarkLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxMarksReadBytes = kMaxMarksFileBytes + kMaxMarkLineBytes + 1;

// Reads the marks of `path` in file order; a missing file holds none. `badLines` (may be
// null) counts the lines skipped.
int ReadMarks(const std::string& path, std::vector<Mark>& marks, int* badLines = nullptr);
// Replaces the file with exactly `marks`.
int WriteMarks(const std::string& path, const std::vector<Mark>& marks);
// Adds `mark` after every line already there (a new file gets the first line first); EFBIG,
// and the file as it was, when it would grow past kMaxMarksFileBytes.
int AppendMark(const std::string& path, const Mark& mark);
// Why a marks file was not read or written, in words for a message: "it is full (a marks
// file holds at most 8 MiB)" for EFBIG, the system's text for other errors.
std::string MarksFailureText(int error);
