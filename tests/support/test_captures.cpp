#include "tests/support/test_captures.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/capture_file.h"

namespace {

CsvTable SplitCsv(std::istream& in) {
    CsvTable table;
    bool first = true;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
        // getline yields nothing after a final comma, so "a,b," would lose its empty third field
        // without this. Quotes get no special treatment.
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        if (first)
            table.header = fields;
        else
            table.rows.push_back(fields);
        first = false;
    }
    return table;
}

}  // namespace

std::vector<TestRead> SimulatedReads(const StreamOptions& options, double seconds,
                                     const std::vector<TestPause>& pauses) {
    FrameStream stream(options);
    std::vector<TestRead> reads;
    std::vector<uint8_t> pending;
    uint64_t frame = 0;
    const int64_t endNs = static_cast<int64_t>(seconds * 1e9);
    // At a frame rate of 100 the first read, at 25 ms, takes the frames ending at 10 and 20 ms;
    // the one ending at 30 ms waits for the next read.
    for (int64_t at = kTestReadEveryNs; at <= endNs; at += kTestReadEveryNs) {
        // The frames that finished arriving by this read.
        while (static_cast<double>(frame + 1) / options.frameRate * 1e9 <=
               static_cast<double>(at)) {
            stream.Next(pending);
            ++frame;
        }
        bool away = false;
        for (const TestPause& pause : pauses) {
            away = away || (at >= static_cast<int64_t>(pause.atSeconds * 1e9) &&
                            at < static_cast<int64_t>((pause.atSeconds + pause.seconds) * 1e9));
        }
        // The stream has already advanced, so these frames are lost, not delayed. The start is
        // included and the end is not: a pause at 1.0 s for 0.5 s drops the reads from 1.000 to
        // 1.475 s.
        if (away) {
            pending.clear();
            continue;
        }
        if (pending.empty()) continue;
        reads.push_back({kTestStartNs + at, pending});
        pending.clear();
    }
    return reads;
}

bool WriteTestCapture(const std::string& path, const std::vector<TestRead>& reads) {
    CaptureWriter writer;
    int error = 0;
    if (!writer.Open(path, error)) return false;
    for (const TestRead& read : reads)
        writer.Write(read.bytes.data(), static_cast<uint32_t>(read.bytes.size()), read.unixTimeNs);
    return writer.Close(error);
}

int CsvTable::Column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
}

long long StatsLineValue(const std::string& statsLine, const std::string& name) {
    const std::size_t at = statsLine.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stoll(statsLine.substr(at + name.size() + 3));
}

int64_t CsvTimeNs(const std::string& field) {
    const std::size_t dot = field.find('.');
    const int64_t seconds = std::stoll(field.substr(0, dot));
    // The digits after the point are read as a whole number of nanoseconds, so there must be nine:
    // "12.000000345" gives 12,000,000,345.
    const int64_t ns = dot == std::string::npos ? 0 : std::stoll(field.substr(dot + 1));
    return seconds * 1'000'000'000 + ns;
}

int CsvTable::RowAt(int64_t firstRecordNs, int64_t unixNs) const {
    const int time = Column("time");
    int found = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Stops at the first later row, so the rows must be in time order; the table also needs a
        // `time` column.
        if (firstRecordNs + CsvTimeNs(rows[i][time]) > unixNs) break;
        found = static_cast<int>(i);
    }
    return found;
}

CsvTable DecodeCsv(const std::string& tool, const std::string& capture, const std::string& args) {
    // The paths are quoted against spaces and must not contain a single quote; `args` is left bare
    // so that the shell splits it into options.
    const std::string command =
        "'" + tool + "' decode --csv " + args + " '" + capture + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    if (out != nullptr) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        ::pclose(out);
    }
    std::istringstream in(text);
    return SplitCsv(in);
}

CsvTable ReadCsv(const std::string& path) {
    std::ifstream in(path);
    return SplitCsv(in);
}

CsvTable ReadCsvText(const std::string& text) {
    std::istringstream in(text);
    return SplitCsv(in);
}

std::string TestTempPath(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The process id keeps parallel test programs apart, the monotonic time successive calls
    // within one.
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-playback." +
           std::to_string(::getpid()) + "." +
           std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec) + "." + name;
}

std::string TestTempFolder() {
    // mkdtemp needs the X's at the very end, which is where TestTempPath puts the name.
    std::string folder = TestTempPath("XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) return "/tmp";
    return folder;
}
