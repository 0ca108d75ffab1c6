// The title line an exported plot picture carries, so the file says what it shows: the
// signals under their labels, and the time span with its date, in local time. Pure function;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlotTitle {
    std::string signalNames;  // "Analog 1, Port 1 Y-axis"; "No signals" when there are none
    // "2024-05-01 12:34:56 – 12:35:56 (1 min)": the date of the range's start, then its ends
    // (to the millisecond under 10 s, with the end's date when it falls on another day) and
    // its length.
    std::string span;
};

// `names` are the plotted signals' labels in order; the range is in nanoseconds since 1970.
PlotTitle MakePlotTitle(const std::vector<std::string>& names, int64_t startUnixNs,
                        int64_t endUnixNs);
// A length of time as the title writes it: "0.5 s", "2.5 s", "30 s", "1 min", "14 min 3 s",
// "1 h 5 min".
std::string DurationText(int64_t ns);
