// orvane-tool report against the tools it sums up: every figure of the page worked out again
// here from what `orvane-tool decode --csv` and `orvane-tool alarms` print for the same
// capture (the simulator's stream with dropped, damaged and noisy frames, two silences and a
// sagging battery, and marks beside it), and the verb's command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "comm/marks_file.h"
#include "link/decimal_text.h"
#include "report/report_text.h"
#include "tests/support/test_captures.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kHoldNs = kSecond;  // a value is known for a second after its packet

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun Tool(const std::string& args) {
    const std::string err = TestTempPath("tool.err");
    const std::string command = "'" ORVANE_TOOL "' " + args + " 2>'" + err + "'";
    ToolRun run{-1, {}, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(err.c_str());
    return run;
}

// The text of the cell data-figure="name"; "(missing)" when the page has none.
std::string Figure(const std::string& html, const std::string& name) {
    const std::regex cell("data-figure=\"" + name + "\"[^>]*>([^<]*)<");
    std::smatch m;
    return std::regex_search(html, m, cell) ? m[1].str() : "(missing)";
}
std::string FigureTime(const std::string& html, const std::string& name) {
    const std::regex cell("data-figure=\"" + name + "\" data-time=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(html, m, cell) ? m[1].str() : "(missing)";
}

// The cells' texts of every row that starts with `rowStart`, by the row's attribute.
std::map<std::string, std::vector<std::string>> Rows(const std::string& html,
                                                     const std::string& attribute) {
    std::map<std::string, std::vector<std::string>> rows;
    const std::regex row("<tr " + attribute + "=\"([^\"]*)\"[^>]*>(.*?)</tr>");
    const std::regex cell("<td[^>]*>([^<]*)</td>");
    for (auto r = std::sregex_iterator(html.begin(), html.end(), row); r != std::sregex_iterator();
         ++r) {
        std::vector<std::string>& cells = rows[(*r)[1].str()];
        const std::string body = (*r)[2].str();
        for (auto c = std::sregex_iterator(body.begin(), body.end(), cell);
             c != std::sregex_iterator(); ++c) {
            cells.push_back((*c)[1].str());
        }
    }
    return rows;
}

// One column of the CSV as numbers.
std::vector<double> Column(const CsvTable& csv, const std::string& name) {
    const int c = csv.Column(name);
    std::vector<double> values;
    for (const auto& row : csv.rows) values.push_back(std::stod(row[static_cast<std::size_t>(c)]));
    return values;
}

// A value held from its row to the next (or to `endNs`), for at most a second each time.
int64_t HeldWhile(const std::vector<int64_t>& times, const std::vector<bool>& on, int64_t endNs) {
    int64_t total = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const int64_t until = i + 1 < times.size() ? times[i + 1] : endNs;
        if (on[i]) total += std::min(kHoldNs, until - times[i]);
    }
    return total;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ReportFigures : public ::testing::Test {
  protected:
    void SetUp() override {
        StreamOptions options;
        options.drop = 0.01;
        options.corrupt = 0.01;
        options.noise = 0.01;
        options.seed = 29;
        options.batterySag = true;
        options.batteryFrom = 12.4;
        options.batteryTo = 10.2;
        options.batteryOverSeconds = 60;
        // A 4 s silence wraps the sequence number; a 1.5 s one does not.
        m_reads = SimulatedReads(options, 90, {{20, 1.5}, {40, 4}});
        m_capture = TestTempPath("match.pcap");
        ASSERT_TRUE(WriteTestCapture(m_capture, m_reads));
        m_rules = TestTempPath("rules.ini");
        std::string reason;
        ASSERT_EQ(SaveAlarmRules(m_rules, DefaultAlarmRules(), reason), 0) << reason;
        m_marks = {{kTestStartNs + 12 * kSecond, "bookmark", "Autonomous <ends>"},
                   {kTestStartNs + 41'500'000'000, "critical", "No packet for 2 s"}};
        ASSERT_EQ(WriteMarks(MarksPathFor(m_capture), m_marks), 0);
    }
    void TearDown() override {
        for (const std::string& path : {m_capture, MarksPathFor(m_capture), m_rules, m_html}) {
            std::remove(path.c_str());
        }
    }

    std::vector<TestRead> m_reads;
    std::vector<Mark> m_marks;
    std::string m_capture, m_rules, m_html;
};

TEST_F(ReportFigures, EveryFigureIsWhatDecodeCsvAndAlarmsGive) {
    m_html = TestTempPath("match.html");
    const ToolRun report =
        Tool("report --rules '" + m_rules + "' -o '" + m_html + "' '" + m_capture + "'");
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, "wrote " + m_html + "\n");
    EXPECT_EQ(report.err, "");
    std::ifstream in(m_html);
    const std::string html((std::istreambuf_iterator<char>(in)), {});

    const ToolRun decode = Tool("decode --csv '" + m_capture + "'");
    ASSERT_EQ(decode.status, 0) << decode.err;
    const CsvTable csv = ReadCsvText(decode.out);
    ASSERT_GT(csv.rows.size(), 5000u);
    std::vector<int64_t> times;
    for (const auto& row : csv.rows) times.push_back(CsvTimeNs(row[0]));
    const std::vector<double> sequence = Column(csv, "sequence");
    const int64_t endNs = m_reads.back().unixTimeNs - m_reads.front().unixTimeNs;

    // The capture.
    EXPECT_EQ(Figure(html, "reads"), std::to_string(m_reads.size()));
    EXPECT_EQ(Figure(html, "start"), "2023-11-14 22:13:20 UTC");
    EXPECT_EQ(Figure(html, "duration"), ReportDurationText(endNs));
    EXPECT_EQ(Figure(html, "team"), "1234");
    EXPECT_EQ(Figure(html, "channel"), "7");
    EXPECT_EQ(Figure(html, "marks"), "2");
    const auto marks = Rows(html, "data-time");
    const std::string firstMark = ReportSecondsText(m_marks[0].unixTimeNs - m_reads[0].unixTimeNs);
    ASSERT_TRUE(marks.count(firstMark)) << firstMark;
    EXPECT_EQ(marks.at(firstMark),
              (std::vector<std::string>{"00:11.9", "bookmark", "Autonomous &lt;ends&gt;"}));

    // The link: the counters of decode's stats line, and the sequence numbers of its rows.
    EXPECT_EQ(Figure(html, "accepted"), std::to_string(csv.rows.size()));
    EXPECT_EQ(Figure(html, "damaged"), std::to_string(StatsLineValue(decode.err, "badck") +
                                                      StatsLineValue(decode.err, "runt")));
    long long lost = 0;
    int64_t silence = times.front();
    int64_t silenceAt = 0;
    std::vector<std::string> dropouts;  // start and length of each silence over a second
    for (std::size_t i = 1; i <= times.size(); ++i) {
        const int64_t from = times[i - 1];
        const int64_t gap = (i < times.size() ? times[i] : endNs) - from;
        if (i < times.size()) lost += (static_cast<int>(sequence[i] - sequence[i - 1]) + 255) % 256;
        if (gap > silence) {
            silence = gap;
            silenceAt = from;
        }
        if (gap > kHoldNs)
            dropouts.push_back(ReportClockText(from) + " " + ReportDurationText(gap));
    }
    // The two silences, and nothing else that long.
    EXPECT_EQ(dropouts.size(), 2u);
    EXPECT_EQ(Figure(html, "dropouts"), std::to_string(dropouts.size()));
    std::vector<std::string> listed;
    for (const auto& [start, cells] : Rows(html, "data-dropout")) {
        listed.push_back(cells.at(0) + " " + cells.at(1));
    }
    EXPECT_EQ(listed, dropouts);
    // About 1 % dropped, damaged or noisy each, and what the silences' wrapped sequence
    // numbers show of the frames lost in them.
    EXPECT_GT(lost, 200);
    EXPECT_LT(lost, 600);
    EXPECT_EQ(Figure(html, "lost"), std::to_string(lost));
    EXPECT_EQ(Figure(html, "lost-share"),
              ReportPercentText(static_cast<double>(lost) /
                                static_cast<double>(lost + static_cast<long long>(times.size()))));
    EXPECT_EQ(Figure(html, "longest-silence"), ReportDurationText(silence));
    EXPECT_EQ(FigureTime(html, "longest-silence"), ReportSecondsText(silenceAt));
    // The strip: each 10 s's accepted frames.
    for (int64_t from = 0; from <= endNs; from += 10 * kSecond) {
        const auto n = std::count_if(times.begin(), times.end(), [&](int64_t t) {
            return t >= from && t < from + 10 * kSecond;
        });
        const std::string title = "<title>" + ReportClockText(from) + "\xE2\x80\x93" +
                                  ReportClockText(std::min(endNs, from + 10 * kSecond)) + ": " +
                                  std::to_string(n) + " accepted, ";
        EXPECT_NE(html.find(title), std::string::npos) << title;
    }

    // The battery.
    const std::vector<double> volts = Column(csv, "battery_volts");
    const auto lowest = std::min_element(volts.begin(), volts.end());
    EXPECT_EQ(Figure(html, "battery-min"), DecimalText(*lowest, 1) + " V");
    EXPECT_EQ(*lowest, 10.2);
    EXPECT_EQ(FigureTime(html, "battery-min"),
              ReportSecondsText(times[static_cast<std::size_t>(lowest - volts.begin())]));
    double voltSum = 0;
    for (double v : volts) voltSum += v;
    EXPECT_EQ(Figure(html, "battery-mean"),
              DecimalText(voltSum / static_cast<double>(volts.size()), 2) + " V");
    for (double level : {11.0, 10.5}) {
        std::vector<bool> below;
        for (double v : volts) below.push_back(v < level);
        EXPECT_EQ(Figure(html, "below-" + DecimalText(level, 1)),
                  ReportDurationText(HeldWhile(times, below, endNs)))
            << level;
    }

    // Every signal: min, max and mean of a read-out; time on and changes of a lamp.
    const auto signals = Rows(html, "data-signal");
    for (int n = 0; n < 45; ++n) {
        const std::vector<double> values = Column(csv, csv.header[9 + static_cast<std::size_t>(n)]);
        ASSERT_TRUE(signals.count(std::to_string(n))) << n;
        const std::vector<std::string>& cells = signals.at(std::to_string(n));
        ASSERT_EQ(cells.size(), 6u) << n;
        EXPECT_EQ(cells[0], HtmlText(csv.header[9 + static_cast<std::size_t>(n)]));
        if (n < 32) {
            std::vector<bool> on;
            long long changes = 0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                on.push_back(values[i] != 0);
                if (i > 0 && values[i] != values[i - 1]) ++changes;
            }
            const int64_t onNs = HeldWhile(times, on, endNs);
            EXPECT_EQ(
                cells[4],
                ReportDurationText(onNs) + " (" +
                    ReportPercentText(static_cast<double>(onNs) / static_cast<double>(endNs)) + ")")
                << n;
            EXPECT_EQ(cells[5], std::to_string(changes)) << n;
        } else {
            double sum = 0;
            for (double v : values) sum += v;
            EXPECT_EQ(cells[1], DecimalText(*std::min_element(values.begin(), values.end()), 0));
            EXPECT_EQ(cells[2], DecimalText(*std::max_element(values.begin(), values.end()), 0));
            EXPECT_EQ(cells[3], DecimalText(sum / static_cast<double>(values.size()), 1)) << n;
        }
    }

    // The alarms, as orvane-tool alarms prints them for the same rules: each one's start and
    // how long it lasted (to the end for one still active there).
    const ToolRun alarms = Tool("alarms --rules '" + m_rules + "' '" + m_capture + "'");
    ASSERT_EQ(alarms.status, 1) << alarms.err;
    std::vector<std::pair<std::string, std::string>> expected;  // start, duration
    std::map<std::string, std::size_t> open;
    for (const std::string& line : Lines(alarms.out)) {
        std::istringstream words(line);
        std::string time, utc, event, rule;
        words >> time >> utc >> event >> rule;
        if (event == "fired") {
            open[rule] = expected.size();
            expected.push_back({time, ReportSecondsText(endNs - CsvTimeNs(time))});
        } else {
            const std::size_t after = line.find(" after ");
            expected[open.at(rule)].second = line.substr(after + 7, line.size() - after - 9);
        }
    }
    ASSERT_GE(expected.size(), 4u) << alarms.out;  // damage, the silences, both battery rules
    std::vector<std::pair<std::string, std::string>> shown;
    const std::regex row("<tr data-time=\"([^\"]*)\" data-duration=\"([^\"]*)\">");
    for (auto r = std::sregex_iterator(html.begin(), html.end(), row); r != std::sregex_iterator();
         ++r) {
        shown.push_back({(*r)[1].str(), (*r)[2].str()});
    }
    EXPECT_EQ(shown, expected);
    // Each shown with its start as the playback clock reads it there.
    for (const auto& [start, duration] : expected) {
        const std::string cell = "data-time=\"" + start + "\" data-duration=\"" + duration +
                                 "\"><td>" + ReportClockText(CsvTimeNs(start)) + "</td>";
        EXPECT_NE(html.find(cell), std::string::npos) << cell;
    }
    EXPECT_NE(html.find("<p id=\"clock\">Times such as 00:12.3 count from the capture's first "
                        "packet, as Orvane's playback clock does"),
              std::string::npos);
    EXPECT_EQ(Figure(html, "alarms"), std::to_string(expected.size()) + " alarms fired.");
}

TEST_F(ReportFigures, CommandLine) {
    const std::string junk = TestTempPath("junk.pcap");
    std::ofstream(junk) << "not a capture";
    const std::string besides = m_capture.substr(0, m_capture.size() - 5) + ".html";
    struct Case {
        std::string args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"report", 2, "",
         "orvane-tool report: no capture given (see 'orvane-tool report --help')\n"},
        {"report - ", 2, "",
         "orvane-tool report: the capture must be a file: the report reads it twice (see "
         "'orvane-tool report --help')\n"},
        {"report a.pcap b.pcap", 2, "",
         "orvane-tool report: unexpected argument 'b.pcap' (see 'orvane-tool report --help')\n"},
        {"report /nonexistent/m.pcap", 2, "",
         "orvane-tool report: cannot read /nonexistent/m.pcap: No such file or directory\n"},
        {"report --rules /nonexistent/r.ini '" + m_capture + "'", 2, "",
         "orvane-tool report: cannot read the rules /nonexistent/r.ini: No such file or "
         "directory\n"},
        {"report --rules '" + m_rules + "' -o /nonexistent/m.html '" + m_capture + "'", 2, "",
         "orvane-tool report: cannot write /nonexistent/m.html: No such file or directory\n"},
        // Beside the capture, under its name.
        {"report --rules '" + m_rules + "' '" + m_capture + "'", 0, "wrote " + besides + "\n", ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.err, c.err) << c.args;
    }
    std::ifstream written(besides);
    EXPECT_TRUE(written.good());
    std::remove(besides.c_str());

    // A file that is no capture names what it is; standard output takes the page whole.
    const ToolRun bad = Tool("report '" + junk + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("orvane-tool report: cannot read " + junk + ": ", 0), 0u) << bad.err;
    std::remove(junk.c_str());
    const ToolRun out = Tool("report --rules '" + m_rules + "' -o - '" + m_capture + "'");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(out.out.substr(out.out.size() - 8), "</html>\n");
}

}  // namespace
