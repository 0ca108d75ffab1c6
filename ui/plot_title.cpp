/*
 * Builds the title's two strings: the joined signal names, and the span as local dates, clock
 * times and a length. MakePlotTitle splits both ends into local calendar parts once, then picks
 * from them and from the length how much to write. The sub-second part is taken from the
 * nanoseconds, as the calendar parts end at whole seconds.
 */
#include "ui/plot_title.h"

#include <time.h>

#include <cstdio>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;

// C++ division rounds towards zero, so -1 ns would land in second 0; the correction makes it
// second -1.
tm LocalParts(int64_t unixNs) {
    // Whole seconds towards the past, so a time before 1970 keeps its calendar second.
    const int64_t seconds = unixNs / kSecond - (unixNs % kSecond < 0 ? 1 : 0);
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

std::string DateText(const tm& parts) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    return text;
}

std::string ClockText(const tm& parts, int64_t unixNs, bool milliseconds) {
    char text[32];
    if (milliseconds) {
        // The remainder is made positive first: for -1 ns it is 999,999,999 ns, so .999, which
        // fits the second LocalParts chose. Milliseconds are cut, not rounded, so they can't reach
        // 1000.
        const int64_t ms = (unixNs % kSecond + kSecond) % kSecond / kMs;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", parts.tm_hour, parts.tm_min,
                      parts.tm_sec, static_cast<long long>(ms));
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min,
                      parts.tm_sec);
    }
    return text;
}

}  // namespace

std::string DurationText(int64_t ns) {
    char text[48];
    // Tested before rounding: 9.96 s gives 100 tenths and is written "10 s", the same form as the
    // branch below.
    if (ns < 10 * kSecond) {
        // Tenths, by integer arithmetic: printf's %f would follow the user's locale.
        const long long tenths = (ns + 50 * kMs) / (100 * kMs);
        if (tenths % 10 == 0) {
            std::snprintf(text, sizeof text, "%lld s", tenths / 10);
        } else {
            std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
        }
        return text;
    }
    // Rounded once, before a unit is chosen, so 59.6 s becomes 60 and reads "1 min", never "60 s".
    const long long seconds = (ns + kSecond / 2) / kSecond;
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%lld s", seconds);
    } else if (seconds < 3600) {
        if (seconds % 60 == 0) {
            std::snprintf(text, sizeof text, "%lld min", seconds / 60);
        } else {
            std::snprintf(text, sizeof text, "%lld min %lld s", seconds / 60, seconds % 60);
        }
    } else {
        // Rounded to the minute before the hours are split off: 7170 s gives 120 minutes and reads
        // "2 h", not "1 h 60 min".
        const long long minutes = (seconds + 30) / 60;
        if (minutes % 60 == 0) {
            std::snprintf(text, sizeof text, "%lld h", minutes / 60);
        } else {
            std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
        }
    }
    return text;
}

PlotTitle MakePlotTitle(const std::vector<std::string>& names, int64_t startUnixNs,
                        int64_t endUnixNs) {
    PlotTitle title;
    for (const std::string& name : names) {
        if (!title.signalNames.empty()) title.signalNames += ", ";
        title.signalNames += name;
    }
    if (title.signalNames.empty()) title.signalNames = "No signals";

    const tm start = LocalParts(startUnixNs);
    const tm end = LocalParts(endUnixNs);
    const bool milliseconds = endUnixNs - startUnixNs < 10 * kSecond;
    // The day of the year repeats annually, so the year is compared as well.
    const bool sameDay = start.tm_year == end.tm_year && start.tm_yday == end.tm_yday;
    title.span = DateText(start) + " " + ClockText(start, startUnixNs, milliseconds) + " \u2013 ";
    if (!sameDay) title.span += DateText(end) + " ";
    title.span += ClockText(end, endUnixNs, milliseconds) + " (" +
                  DurationText(endUnixNs - startUnixNs) + ")";
    return title;
}
