// How the match report writes its figures: times since the capture's start as the player's
// clock reads them, durations, volts, shares, UTC, and text made safe for HTML; numbers go
// through link/decimal_text.h. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "mm:ss.t" since the start, cut (never rounded up) to tenths, as the player shows its
// position; minutes go on past 99.
std::string ReportClockText(int64_t ns);
// The exact seconds, "12.345000000", as decode --csv writes its time column.
std::string ReportSecondsText(int64_t ns);
// "4.2 s", "3 min 07.5 s", "2 h 05 min 07 s": cut to tenths below an hour, to seconds above.
std::string ReportDurationText(int64_t ns);
// "2024-05-01 18:04:05 UTC".
std::string ReportUtcText(int64_t unixNs);
// Tenths of a volt as the read-out shows them with the unit: "12.1 V".
std::string ReportVoltsText(int tenths);
// A share 0..1 as a percentage with two decimals: "0.27 %".
std::string ReportPercentText(double share);
// `text` with & < > " ' as entities, control characters as spaces, and bytes that are not
// UTF-8 as U+FFFD, so any label, message or file name reads as text.
std::string HtmlText(std::string_view text);
