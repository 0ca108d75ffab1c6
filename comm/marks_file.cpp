#include "comm/marks_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/file_replace.h"

namespace {

constexpr std::size_t kMaxKindBytes = 32;

// A space must stay excluded: it is what ends the kind on a line.
bool IsKindChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Takes off one '\r', so that lines ending in CRLF read like lines ending in LF.
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The first line, and whether the file is ours; an empty file is (nothing was written yet).
bool HasOurHeader(std::string_view content) {
    if (content.empty()) return true;
    // A UTF-8 byte order mark before the first line is tolerated.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    // Without a line break `end` is npos, and the whole content counts as the first line.
    const std::size_t end = content.find('\n');
    return WithoutLineEnd(content.substr(0, end)) == kMarksHeader;
}

int StatSize(const std::string& path, off_t& size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    size = st.st_size;
    return 0;
}

}  // namespace

std::string MarksPathFor(const std::string& capturePath) { return capturePath + kMarksSuffix; }

MarkKind KindOf(const Mark& mark) {
    if (mark.kind == "warning") return MarkKind::kWarning;
    if (mark.kind == "critical") return MarkKind::kCritical;
    return MarkKind::kBookmark;
}

const char* KindWord(MarkKind kind) {
    switch (kind) {
        case MarkKind::kWarning:
            return "warning";
        case MarkKind::kCritical:
            return "critical";
        case MarkKind::kBookmark:
            break;
    }
    return "bookmark";
}

std::string FormatMarkLine(const Mark& mark) {
    std::string line = std::to_string(mark.unixTimeNs);
    line += ' ';
    // A kind that is no word would not read back: it is written as what it is shown as.
    bool word = !mark.kind.empty() && mark.kind.size() <= kMaxKindBytes;
    // A kind such as "my note" fails on its space and is written as "bookmark"; an unknown single
    // word such as "alarm" is kept.
    for (char c : mark.kind) word = word && IsKindChar(c);
    line += word ? mark.kind : std::string(KindWord(KindOf(mark)));
    line += ' ';
    for (char c : mark.text) line += c == '\n' || c == '\r' ? ' ' : c;
    return line;
}

bool ParseMarkLine(std::string_view line, Mark& mark) {
    line = WithoutLineEnd(line);
    // A longer line is no mark anybody wrote; it is skipped unread.
    if (line.size() > kMaxMarkLineBytes) return false;
    const std::size_t timeEnd = line.find(' ');
    if (timeEnd == std::string_view::npos || timeEnd == 0) return false;
    int64_t time = 0;
    const char* first = line.data();
    const auto parsed = std::from_chars(first, first + timeEnd, time);
    if (parsed.ec != std::errc() || parsed.ptr != first + timeEnd) return false;
    std::string_view rest = line.substr(timeEnd + 1);
    const std::size_t kindEnd = std::min(rest.find(' '), rest.size());
    const std::string_view kind = rest.substr(0, kindEnd);
    if (kind.empty() || kind.size() > kMaxKindBytes) return false;
    for (char c : kind) {
        if (!IsKindChar(c)) return false;
    }
    mark.unixTimeNs = time;
    mark.kind.assign(kind);
    mark.text.assign(kindEnd < rest.size() ? rest.substr(kindEnd + 1) : std::string_view());
    return true;
}

int ReadMarks(const std::string& path, std::vector<Mark>& marks, int* badLines) {
    marks.clear();
    if (badLines != nullptr) *badLines = 0;
    off_t size = 0;
    if (const int error = StatSize(path, size); error != 0) return error == ENOENT ? 0 : error;
    if (static_cast<uint64_t>(size) > kMaxMarksReadBytes) return EFBIG;
    std::string content;
    if (const int error = ReadWholeFile(path.c_str(), content); error != 0)
        return error == ENOENT ? 0 : error;
    if (content.size() > kMaxMarksReadBytes) return EFBIG;
    if (content.empty()) return 0;
    if (!HasOurHeader(content)) return EBADMSG;
    std::string_view rest = content;
    rest.remove_prefix(std::min(rest.find('\n'), rest.size()));
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the line end before this line
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        if (WithoutLineEnd(line).empty()) continue;
        Mark mark;
        if (ParseMarkLine(line, mark)) {
            marks.push_back(std::move(mark));
        } else if (badLines != nullptr) {
            ++*badLines;
        }
    }
    return 0;
}

int WriteMarks(const std::string& path, const std::vector<Mark>& marks) {
    std::string content = std::string(kMarksHeader) + "\n";
    for (const Mark& mark : marks) content += FormatMarkLine(mark) + "\n";
    // Checked before UpdateFile is called, so a list that is too large leaves the old file alone.
    if (content.size() > kMaxMarksFileBytes) return EFBIG;
    // Cleared so that an error left by an earlier call is not reported as this one's; EIO stands
    // in when the failure sets none.
    errno = 0;
    if (UpdateFile(path.c_str(), [&](std::string_view) { return content; }) == 1) return 0;
    return errno != 0 ? errno : EIO;
}

int AppendMark(const std::string& path, const Mark& mark) {
    int refused = 0;
    const auto edit = [&](std::string_view current) {
        refused = 0;
        // What is there stays as it is, also a line this program cannot read; a file that is
        // not ours, or one the mark would take past the limit, is written back unchanged.
        std::string content(current);
        if (!HasOurHeader(current)) {
            refused = EBADMSG;
            return content;
        }
        if (content.empty()) content = std::string(kMarksHeader) + "\n";
        if (content.back() != '\n') content += '\n';
        content += FormatMarkLine(mark) + "\n";
        if (content.size() > kMaxMarksFileBytes) {
            refused = EFBIG;
            return std::string(current);
        }
        return content;
    };
    errno = 0;
    const int ok = UpdateFile(path.c_str(), edit);
    if (refused != 0) return refused;
    if (ok == 1) return 0;
    return errno != 0 ? errno : EIO;
}

std::string MarksFailureText(int error) {
    switch (error) {
        case EBADMSG:
            return "it is no marks file of this program";
        case EFBIG:
            return "it is full (a marks file holds at most " +
                   std::to_string(kMaxMarksFileBytes >> 20) + " MiB)";
        default:
            return std::strerror(error);
    }
}
