/*
 * Decides how the bytes of a settings line are to be read and cuts files and lines into pieces.
 * DecodeLine ties the first half together: IsValidUtf8 checks the bytes, and if they fail,
 * Windows1252ToUtf8 converts each one through AppendUtf8. SplitLines, PreferredLineEnd and
 * TrimBlanks copy no text; they return views, and the counting and cutting functions rely on their
 * input being valid UTF-8 already.
 */
#include "platform/text_codec.h"

#include <algorithm>
#include <cstdint>

namespace {

// Windows-1252 0x80..0x9F; the rest of the upper half equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, so cp must be below 0x10000; the table entries and Latin-1 values
// passed here are. Example: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// "\n" is not among the blanks, so TrimBlanks stops at one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // Smallest value that needs this length; anything lower is an overlong form. C0 80 decodes
        // to 0, below 0x80, and is refused.
        char32_t min;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this also keeps p[i + k] in range.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if (!IsContinuation(p[i + k])) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a first guess: a byte can grow to three, and the string then reallocates.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c < 0xA0) {
            AppendUtf8(out, kCp1252High[c - 0x80]);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string DecodeLine(std::string_view bytes) {
    // The choice is made for the whole line: a single invalid byte makes its valid sequences read
    // as Windows-1252 too, so C3 A9 turns into two characters.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

std::size_t CountCodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        if (!IsContinuation(static_cast<unsigned char>(c))) ++count;
    }
    return count;
}

std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8.size();
    // utf8[cut] is the first byte left out; while it is a continuation byte the cut would split a
    // character. For 61 C3 A9 and maxBytes 2, the cut moves from 2 to 1.
    std::size_t cut = maxBytes;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(utf8[cut]))) --cut;
    return cut;
}

std::vector<TextLine> SplitLines(std::string_view file) {
    std::vector<TextLine> lines;
    lines.reserve(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')) + 1);
    std::size_t start = 0;
    // A final "\n" adds no empty line after it, and an empty file gives no lines.
    while (start < file.size()) {
        const std::size_t lf = file.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({file.substr(start), {}});
            break;
        }
        std::size_t textEnd = lf;
        // The check against start keeps the index from going below zero when the file begins with
        // "\n".
        if (textEnd > start && file[textEnd - 1] == '\r') --textEnd;
        lines.push_back(
            {file.substr(start, textEnd - start), file.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

std::string_view PreferredLineEnd(std::string_view file) {
    const std::size_t lf = file.find('\n');
    if (lf == std::string_view::npos) return "\r\n";
    // String literals are returned, so this result does not depend on file staying alive.
    return (lf > 0 && file[lf - 1] == '\r') ? "\r\n" : "\n";
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Equal sizes make the index valid for both texts.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}
