// What playback is built on, without a session: the capture index (its markers where the
// stream says, its checkpoints), the marks file beside a capture (a round trip, a bad file,
// appending beside lines it cannot read), and a range exported as CSV and as a capture
// against `orvane-tool decode --csv` of the whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/capture_export.h"
#include "comm/capture_index.h"
#include "comm/marks_file.h"
#include "comm/playback_markers.h"
#include "platform/seekable_capture.h"
#include "tests/support/packets.h"
#include "tests/support/test_captures.h"
#include "tests/support/unprivileged.h"

namespace {

constexpr int64_t kMs = 1'000'000;

std::shared_ptr<CaptureIndex> Index(const std::string& path) {
    SeekableCapture capture;
    EXPECT_TRUE(capture.Open(path)) << capture.message();
    auto index = std::make_shared<CaptureIndex>();
    std::string error;
    EXPECT_TRUE(index->Build(capture, {}, error)) << error;
    return index;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Three frames a read, every 25 ms, with the faults the test puts at given reads.
TEST(CaptureIndex, MarkersLieWhereTheStreamSaysAndCheckpointsReachEveryMoment) {
    std::vector<TestRead> reads;
    int seq = 0;
    int64_t t = kTestStartNs;
    for (int r = 0; r < 2000; ++r, t += 25 * kMs) {
        if (r >= 120 && r < 220) continue;  // 2.5 s without reads: the device was away
        Bytes bytes;
        for (int f = 0; f < 3; ++f) {
            Bytes packet = MakePacket(seq++, {{0, static_cast<uint8_t>(r % 200)}});
            if (r == 40 && f == 1) packet[5] ^= 0x10;   // a bad CRC
            if (r == 80 && f == 0) ++seq;               // a frame lost on the way
            if (r == 300 && f == 2) packet.resize(10);  // a runt
            bytes = Concat({bytes, Frame(packet)});
        }
        reads.push_back({t, bytes});
    }
    const std::string path = TestTempPath("markers.pcap");
    ASSERT_TRUE(WriteTestCapture(path, reads));
    const auto index = Index(path);
    const auto at = [](int r) { return kTestStartNs + r * 25 * kMs; };

    EXPECT_EQ(index->records(), reads.size());
    EXPECT_EQ(index->firstNs(), at(0));
    EXPECT_EQ(index->lastNs(), at(1999));
    std::vector<std::pair<int64_t, MarkerKind>> markers;
    for (const CaptureMarker& m : index->markers()) markers.push_back({m.timeNs, m.kind});
    // The runt shows when the next frame's marker cuts it short, in the next read, and the
    // packet after it is out of sequence.
    const std::vector<std::pair<int64_t, MarkerKind>> expected = {
        {at(0), MarkerKind::kStart},         {at(40), MarkerKind::kDamaged},
        {at(80), MarkerKind::kGap},          {at(119), MarkerKind::kLost},
        {at(220), MarkerKind::kReconnected}, {at(301), MarkerKind::kDamaged},
        {at(301), MarkerKind::kGap},         {at(1999), MarkerKind::kEnd},
    };
    EXPECT_EQ(markers, expected);

    // A checkpoint every 1024 records, and the one for a moment stands at or before it.
    ASSERT_EQ(index->checkpoints().size(), 2u);
    EXPECT_EQ(index->checkpoints()[1].record, CaptureIndex::kCheckpointRecords);
    const std::pair<int64_t, uint64_t> moments[] = {{at(0) - kMs, 0},
                                                    {at(0), 0},
                                                    {index->checkpoints()[1].timeNs - 1, 0},
                                                    {index->checkpoints()[1].timeNs, 1},
                                                    {at(1999) + 1000 * kMs, 1}};
    for (const auto& [time, checkpoint] : moments)
        EXPECT_EQ(&index->CheckpointFor(time), &index->checkpoints()[checkpoint]) << time;

    PlaybackMarkers all;
    all.Reset(index.get(), {{at(500), "bookmark", "here"}, {at(10), "critical", "x"}});
    int64_t found = 0;
    EXPECT_TRUE(all.Next(at(40), kAllMarkerKinds, found));
    EXPECT_EQ(found, at(80));
    EXPECT_TRUE(all.Next(at(301), MarkerBit(kMarkerBookmark) | MarkerBit(kMarkerEnd), found));
    EXPECT_EQ(found, at(500));
    EXPECT_TRUE(all.Previous(at(40), MarkerBit(kMarkerCritical), found));
    EXPECT_EQ(found, at(10));
    EXPECT_FALSE(all.Previous(at(0), kAllMarkerKinds, found));
}

TEST(MarksFile, ReadsBackWhatItWroteWithLineBreaksAsSpaces) {
    const std::string path = TestTempPath("round.pcap.marks");
    const std::vector<Mark> marks = {
        {1'700'000'011'950'000'000, "critical", "No packet for 2 s"},
        {1'700'000'001'000'000'000, "bookmark", "kick\noff\r\nnow"},
        {-5, "warning", ""},
        {INT64_MAX, "note", "  spaced  "},  // a kind another program wrote
    };
    ASSERT_EQ(WriteMarks(path, marks), 0);
    EXPECT_EQ(ReadText(path).substr(0, 17), "# Orvane marks 1\n");
    std::vector<Mark> read;
    int bad = -1;
    ASSERT_EQ(ReadMarks(path, read, &bad), 0);
    EXPECT_EQ(bad, 0);
    std::vector<Mark> expected = marks;
    expected[1].text = "kick off  now";
    EXPECT_EQ(read, expected);
    EXPECT_EQ(KindOf(read[3]), MarkKind::kBookmark);
    EXPECT_EQ(KindOf(read[0]), MarkKind::kCritical);

    ASSERT_EQ(AppendMark(path, {42, "warning", "appended"}), 0);
    ASSERT_EQ(ReadMarks(path, read), 0);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read.back(), (Mark{42, "warning", "appended"}));
    // A new file gets its first line first; a missing file holds no marks.
    const std::string fresh = TestTempPath("fresh.pcap.marks");
    ASSERT_EQ(ReadMarks(fresh, read), 0);
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(AppendMark(fresh, {7, "bookmark", "one"}), 0);
    EXPECT_EQ(ReadText(fresh), "# Orvane marks 1\n7 bookmark one\n");
}

// Each kind a line may carry, as the slider shows it and as it is written back: the alarms'
// two severities, the user's bookmarks, and words of other programs or later versions.
TEST(MarksFile, EachKindReadsAsItsMarkerAndWritesBackAsItCame) {
    const struct {
        const char* line;
        MarkKind kind;
        int marker;
    } cases[] = {
        {"1700000031000000000 bookmark kick-off", MarkKind::kBookmark, kMarkerBookmark},
        {"1700000028225000000 warning Battery below 11.0 V", MarkKind::kWarning, kMarkerWarning},
        {"1700000011950000000 critical No packet for 2 s", MarkKind::kCritical, kMarkerCritical},
        {"1700000040000000000 note from another tool", MarkKind::kBookmark, kMarkerBookmark},
        {"1700000041000000000 Critical words differ in case", MarkKind::kBookmark, kMarkerBookmark},
    };
    for (const auto& c : cases) {
        Mark mark;
        ASSERT_TRUE(ParseMarkLine(c.line, mark)) << c.line;
        EXPECT_EQ(KindOf(mark), c.kind) << c.line;
        EXPECT_EQ(MarkerKindOf(mark), c.marker) << c.line;
        EXPECT_EQ(FormatMarkLine(mark), c.line);
    }
    EXPECT_STREQ(KindWord(MarkKind::kWarning), "warning");
    EXPECT_STREQ(KindWord(MarkKind::kCritical), "critical");
}

TEST(MarksFile, BadLinesAreSkippedAndAFileNotOursIsLeftAlone) {
    const std::string path = TestTempPath("bad.pcap.marks");
    std::ofstream(path, std::ios::binary) << "# Orvane marks 1\r\n"
                                             "100 bookmark good one\r\n"
                                             "abc bookmark no time\n"
                                             "200\n"
                                             "300 b@d kind\n"
                                             "99999999999999999999 bookmark out of range\n"
                                             " 400 bookmark leading blank\n"
                                             "\n"
                                             "500 bookmark\n"
                                             "600 warning  two blanks keep one\n";
    std::vector<Mark> read;
    int bad = 0;
    ASSERT_EQ(ReadMarks(path, read, &bad), 0);
    EXPECT_EQ(bad, 5);
    const std::vector<Mark> expected = {{100, "bookmark", "good one"},
                                        {500, "bookmark", ""},
                                        {600, "warning", " two blanks keep one"}};
    EXPECT_EQ(read, expected);
    // Appending keeps the lines it cannot read.
    ASSERT_EQ(AppendMark(path, {700, "bookmark", "new"}), 0);
    EXPECT_NE(ReadText(path).find("abc bookmark no time\n"), std::string::npos);

    const std::string other = TestTempPath("other.pcap.marks");
    std::ofstream(other) << "# Orvane marks 2\n100 bookmark x\n";
    EXPECT_EQ(ReadMarks(other, read), EBADMSG);
    EXPECT_EQ(AppendMark(other, {1, "bookmark", "y"}), EBADMSG);
    EXPECT_EQ(ReadText(other), "# Orvane marks 2\n100 bookmark x\n");

    const std::string huge = TestTempPath("huge.pcap.marks");
    {
        std::ofstream out(huge);
        out << "# Orvane marks 1\n";
        const std::string line(1024, 'x');
        for (std::size_t n = 0; n <= kMaxMarksReadBytes / line.size(); ++n) out << line << '\n';
    }
    EXPECT_EQ(ReadMarks(huge, read), EFBIG);
    // A folder the user may not write in: the mark is refused, not half written.
    const std::string folder = TestTempFolder();
    ::chmod(folder.c_str(), 0555);
    EXPECT_EQ(RunUnprivileged([&]() -> std::string {
                  const int error = AppendMark(folder + "/x.pcap.marks", {1, "bookmark", ""});
                  return error == EACCES ? "" : "AppendMark gave " + std::to_string(error);
              }),
              "");
    ::chmod(folder.c_str(), 0700);
}

// A marks file of exactly `size` bytes: the first line, then bookmarks of 100 bytes a line
// (the first one longer, to make up the size).
std::string MarksOfSize(std::size_t size) {
    std::string text = std::string(kMarksHeader) + "\n";
    const std::size_t lines = (size - text.size()) / 100;
    const std::size_t first = 100 + (size - text.size()) % 100;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t length = i == 0 ? first : 100;
        text += "1700000000000000000 bookmark " + std::string(length - 30, 'x') + "\n";
    }
    return text;
}

// Near its limit a marks file refuses the mark that would take it past, and stays as it
// was; every file this program wrote reads back whole, also one an earlier version left a
// mark past the limit.
TEST(MarksFile, TheMarkThatWouldCrossTheLimitIsRefusedAndWhatIsThereStillReads) {
    const Mark mark{1'700'000'011'950'000'000, "bookmark", "kick-off"};
    const std::size_t line = FormatMarkLine(mark).size() + 1;
    const struct {
        const char* name;
        std::size_t size;
        int appended;
    } cases[] = {
        {"room for the mark", kMaxMarksFileBytes - line, 0},
        {"a byte short of room", kMaxMarksFileBytes - line + 1, EFBIG},
        {"full", kMaxMarksFileBytes, EFBIG},
        {"a mark past the limit, from an earlier version", kMaxMarksFileBytes + line, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TestTempPath("full.pcap.marks");
        const std::string before = MarksOfSize(c.size);
        std::ofstream(path, std::ios::binary) << before;
        std::vector<Mark> read;
        ASSERT_EQ(ReadMarks(path, read), 0);
        const std::size_t marks = read.size();
        EXPECT_EQ(AppendMark(path, mark), c.appended);
        const std::string after = ReadText(path);
        if (c.appended == 0) {
            EXPECT_EQ(after.size(), kMaxMarksFileBytes);
            EXPECT_EQ(after.substr(before.size()), FormatMarkLine(mark) + "\n");
        } else {
            EXPECT_TRUE(after == before);
        }
        ASSERT_EQ(ReadMarks(path, read), 0);
        EXPECT_EQ(read.size(), marks + (c.appended == 0 ? 1 : 0));
    }
    EXPECT_EQ(MarksFailureText(EFBIG), "it is full (a marks file holds at most 8 MiB)");
}

// The rows of `table` whose record time lies in [from, to], from `field` on.
std::vector<std::vector<std::string>> Slice(const CsvTable& table, int64_t first, int64_t from,
                                            int64_t to, int field) {
    std::vector<std::vector<std::string>> rows;
    const int time = table.Column("time");
    for (const auto& row : table.rows) {
        const int64_t at = first + CsvTimeNs(row[time]);
        if (at >= from && at <= to) rows.emplace_back(row.begin() + field, row.end());
    }
    return rows;
}

TEST(ExportRange, ARangeDecodesToTheRowsOfThatRangeOfTheWhole) {
    StreamOptions options;
    options.corrupt = 0.02;
    options.noise = 0.01;
    options.drop = 0.01;
    const std::vector<TestRead> reads = SimulatedReads(options, 40, {{20, 2}});
    const std::string folder = TestTempFolder();
    const std::string path = folder + "/whole.pcap";
    ASSERT_TRUE(WriteTestCapture(path, reads));
    const auto index = Index(path);
    const CsvTable whole = DecodeCsv(ORVANE_TOOL, path);
    const int64_t first = reads.front().unixTimeNs;
    // Across a checkpoint (1024 reads, 25.6 s in) and the device's absence.
    const ExportRange range{first + 18'000'000'000, first + 30'000'000'000};

    std::string message;
    uint64_t written = 0;
    const std::string csv = folder + "/range.csv";
    ASSERT_EQ(ExportCaptureRange(path, *index, range, ExportFormat::kCsv, csv, message, &written),
              0)
        << message;
    const CsvTable exported = ReadCsv(csv);
    EXPECT_EQ(exported.header, whole.header);
    EXPECT_EQ(exported.rows, Slice(whole, first, range.fromNs, range.toNs, 0));
    EXPECT_EQ(written, exported.rows.size());
    EXPECT_GT(written, 700u);

    // As a capture of its own, decoded afresh: the same packets at the same times, bar the
    // frame that began before the range and so arrives cut short.
    const std::string part = folder + "/range.pcap";
    ASSERT_EQ(ExportCaptureRange(path, *index, range, ExportFormat::kCapture, part, message), 0)
        << message;
    const CsvTable again = DecodeCsv(ORVANE_TOOL, part);
    const int utc = whole.Column("utc");
    std::vector<std::vector<std::string>> got;
    for (const auto& row : again.rows) {
        got.emplace_back(row.begin() + utc, row.begin() + utc + 1);
        got.back().insert(got.back().end(), row.begin() + whole.Column("sequence"), row.end());
    }
    std::vector<std::vector<std::string>> want;
    for (const auto& row : Slice(whole, first, range.fromNs, range.toNs, 0)) {
        want.emplace_back(row.begin() + utc, row.begin() + utc + 1);
        want.back().insert(want.back().end(), row.begin() + whole.Column("sequence"), row.end());
    }
    if (!want.empty() && got.size() + 1 == want.size()) want.erase(want.begin());
    EXPECT_EQ(got, want);

    // A failed export leaves nothing behind; the folder stays as it was.
    EXPECT_NE(ExportCaptureRange(path, *index, range, ExportFormat::kCsv,
                                 folder + "/no/such/folder.csv", message),
              0);
    EXPECT_FALSE(message.empty());
    EXPECT_NE(ExportCaptureRange(path, *index, {range.toNs, range.fromNs}, ExportFormat::kCsv,
                                 folder + "/backwards.csv", message),
              0);
}

// Export Range onto a symbolic link writes the file it leads to, as a settings save does,
// and the link stays; onto anything but a regular file it is refused, and that stays too.
TEST(ExportRange, OntoALinkTheFileItLeadsToIsWrittenAndTheLinkStays) {
    const std::vector<TestRead> reads = SimulatedReads(StreamOptions{}, 3);
    const std::string folder = TestTempFolder();
    const std::string capture = folder + "/whole.pcap";
    ASSERT_TRUE(WriteTestCapture(capture, reads));
    const auto index = Index(capture);
    const ExportRange all{index->firstNs(), index->lastNs()};
    const std::string other = TestTempFolder();
    std::ofstream(other + "/old.pcap") << "old";
    std::ofstream(other + "/old.csv") << "old";
    ASSERT_EQ(::mkfifo((other + "/fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((other + "/old.pcap").c_str(), (folder + "/b.pcap").c_str()), 0);
    const struct {
        const char* name;
        const char* link;
        std::string leadsTo;  // as the link holds it
        std::string written;  // what the export replaces ("" when refused)
        ExportFormat format;
        std::string error;
    } cases[] = {
        {"a capture", "to-old.pcap", other + "/old.pcap", other + "/old.pcap",
         ExportFormat::kCapture, ""},
        {"a CSV, by a relative link", "to-old.csv",
         "../" + other.substr(other.rfind('/') + 1) + "/old.csv", other + "/old.csv",
         ExportFormat::kCsv, ""},
        {"a link to a link", "to-b.pcap", "b.pcap", other + "/old.pcap", ExportFormat::kCapture,
         ""},
        {"a file not there yet", "to-new.pcap", other + "/new.pcap", other + "/new.pcap",
         ExportFormat::kCapture, ""},
        {"a FIFO", "to-fifo.csv", other + "/fifo.csv", "", ExportFormat::kCsv,
         "it is not a regular file"},
        {"a folder", "to-folder.csv", other, "", ExportFormat::kCsv, "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = folder + "/" + c.link;
        ASSERT_EQ(::symlink(c.leadsTo.c_str(), link.c_str()), 0);
        std::string message;
        const int error = ExportCaptureRange(capture, *index, all, c.format, link, message);
        EXPECT_EQ(message, c.error);
        EXPECT_EQ(error != 0, !c.error.empty());
        char held[4096] = {};
        EXPECT_EQ(::readlink(link.c_str(), held, sizeof held - 1),
                  static_cast<ssize_t>(c.leadsTo.size()));
        EXPECT_EQ(held, c.leadsTo);
        if (!c.written.empty()) {
            const std::string text = ReadText(c.written);
            EXPECT_EQ(text.rfind(c.format == ExportFormat::kCsv ? "time," : "\x4d\x3c\xb2\xa1", 0),
                      0u)
                << text.substr(0, 8);
        }
    }
    struct stat st;
    EXPECT_EQ(::lstat((other + "/fifo.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
