#include "report/report_text.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "link/decimal_text.h"
#include "platform/text_codec.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerTenth = kNsPerSecond / 10;

uint64_t Magnitude(int64_t ns) {
    return ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
}

}  // namespace

std::string ReportClockText(int64_t ns) {
    const int64_t tenths = std::max<int64_t>(0, ns) / kNsPerTenth;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

std::string ReportSecondsText(int64_t ns) {
    const uint64_t m = Magnitude(ns);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%09llu", ns < 0 ? "-" : "",
                  static_cast<unsigned long long>(m / kNsPerSecond),
                  static_cast<unsigned long long>(m % kNsPerSecond));
    return text;
}

std::string ReportDurationText(int64_t ns) {
    const long long tenths = static_cast<long long>(std::max<int64_t>(0, ns) / kNsPerTenth);
    char text[64];
    if (tenths < 600) {
        std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
    } else if (tenths < 36000) {
        std::snprintf(text, sizeof text, "%lld min %02lld.%lld s", tenths / 600, tenths / 10 % 60,
                      tenths % 10);
    } else {
        const long long seconds = tenths / 10;
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    }
    return text;
}

std::string ReportUtcText(int64_t unixNs) {
    int64_t seconds = unixNs / kNsPerSecond;
    if (unixNs % kNsPerSecond < 0) --seconds;
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    char text[48] = "";
    if (gmtime_r(&t, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
        return "?";
    }
    return text;
}

std::string ReportVoltsText(int tenths) { return DecimalText(tenths / 10.0, 1) + " V"; }

std::string ReportPercentText(double share) { return DecimalText(share * 100, 2) + " %"; }

std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&#39;";
                    break;
                default:
                    out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        const std::string piece(length != 0 ? text.substr(i, length) : std::string_view());
        if (length != 0 && piece.size() == length && IsValidUtf8(piece)) {
            out += piece;
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
