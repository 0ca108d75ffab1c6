/*
 * Formats a recording's position, speed and wall-clock time as text, and joins the first two with
 * its name and state into one status line. Nothing is kept between calls.
 */
#include "session/playback_status.h"

#include <time.h>

#include <cstdio>

namespace {

constexpr const char* kTimes = "\u00D7";
constexpr const char* kDot = " \u00B7 ";

}  // namespace

std::string PlaybackClockText(int64_t sinceStartNs) {
    // 12,390,000,000 ns is 123 tenths, which reads 00:12.3.
    const int64_t tenths = sinceStartNs > 0 ? sinceStartNs / 100'000'000 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

std::string PlaybackSpeedText(double speed) {
    if (speed <= 0) return "max";
    char text[32];
    // As few digits as the speed needs: 0.1, 0.25, 1, 16.
    std::snprintf(text, sizeof text, "%.3g", speed);
    return std::string(text) + kTimes;
}

std::string PlaybackUtcText(int64_t unixNs) {
    int64_t seconds = unixNs / 1'000'000'000;
    int64_t ns = unixNs % 1'000'000'000;
    // Division cuts towards zero, so a time before 1970 leaves a negative remainder: -1 ns becomes
    // second -1 plus 999,999,999 ns, shown as 23:59:59.999.
    if (ns < 0) {
        ns += 1'000'000'000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    char date[32] = "?";
    if (::gmtime_r(&t, &utc) != nullptr) ::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03lld UTC", date, static_cast<long long>(ns / 1'000'000));
    return text;
}

std::string PlaybackStatusText(const PlaybackLine& line) {
    std::string name;
    for (unsigned char c : line.file) name += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    // The end wins over the playing flag when both are set.
    const char* state = line.atEnd ? "at the end" : line.playing ? "playing" : "paused";
    return std::string(state) + " " + name + kDot + PlaybackClockText(line.positionNs) + " of " +
           PlaybackClockText(line.durationNs) + kDot + PlaybackSpeedText(line.speed);
}
