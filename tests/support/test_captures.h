// Recordings for the tests of playback: the simulator's stream (with its faults) cut into the
// reads a reader would have made, at their times, with pauses where the device was away;
// written as the recorder writes captures; and what `orvane-tool decode --csv` makes of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/simulate_stream.h"

struct TestRead {
    int64_t unixTimeNs;
    std::vector<uint8_t> bytes;
};

// A stretch without reads: the frames meant for it are lost with the device.
struct TestPause {
    double atSeconds;
    double seconds;
};

inline constexpr int64_t kTestStartNs = 1'700'000'000'000'000'000;  // 2023-11-14T22:13:20Z
inline constexpr int64_t kTestReadEveryNs = 25'000'000;

// `seconds` of `options`' stream at the line rate, read every 25 ms from kTestStartNs.
std::vector<TestRead> SimulatedReads(const StreamOptions& options, double seconds,
                                     const std::vector<TestPause>& pauses = {});
// Writes `reads` as a nanosecond pcap of link type 147; false when it cannot.
bool WriteTestCapture(const std::string& path, const std::vector<TestRead>& reads);

struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // The column named `name`; -1 when there is none.
    int Column(const std::string& name) const;
    // The last row whose record time (first record + `time`) is no later than `unixNs`; -1
    // when none is.
    int RowAt(int64_t firstRecordNs, int64_t unixNs) const;
};
// Standard output of `tool decode --csv [args] capture`, split into fields.
CsvTable DecodeCsv(const std::string& tool, const std::string& capture,
                   const std::string& args = "");
// A CSV file split into fields.
CsvTable ReadCsv(const std::string& path);
// CSV text split into fields.
CsvTable ReadCsvText(const std::string& text);
// The counter `name` ("badck") of decode's stats line; -1 when the text holds none.
long long StatsLineValue(const std::string& statsLine, const std::string& name);
// A row's `time` column as nanoseconds.
int64_t CsvTimeNs(const std::string& field);

// A fresh name in the test's temporary folder.
std::string TestTempPath(const std::string& name);
// A fresh folder in it, for files whose names matter.
std::string TestTempFolder();
