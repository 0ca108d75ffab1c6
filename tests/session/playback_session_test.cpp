// A recording played by the session in place of the port, against `orvane-tool decode --csv`
// of the same capture: after any seek or step, and at a pause, the lamps, the read-outs, the
// counters, the stale look and the history are those of the decoded row of that moment;
// played through, the counters are decode's and a recording of it holds what was played; a
// file that cannot be played leaves the port as it was, and Back to Live reopens it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "link/packet_map.h"
#include "platform/capture_file.h"
#include "session/link_session.h"
#include "session/playback_status.h"
#include "session/session_alarms.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/port_doubles.h"
#include "tests/support/test_captures.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int64_t kSecond = 1'000'000'000;

// A minute of the simulator with its faults, and the device away for 3 s from 30 s on.
struct Recorded {
    std::string path;
    std::vector<TestRead> reads;
    CsvTable csv;
};

const Recorded& Minute() {
    static const Recorded recorded = [] {
        Recorded r;
        StreamOptions options;
        options.drop = 0.02;
        options.corrupt = 0.01;
        options.noise = 0.005;
        r.reads = SimulatedReads(options, 60, {{30, 3}});
        r.path = TestTempFolder() + "/minute.pcap";
        WriteTestCapture(r.path, r.reads);
        r.csv = DecodeCsv(ORVANE_TOOL, r.path);
        return r;
    }();
    return recorded;
}

class PlaybackSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home.MapPort(1, pty.path());
        session = std::make_unique<LinkSession>();
        session->SetDeviceSourceFactory([] { return std::make_unique<NoDevices>(); });
        // The default rate: read-outs refresh on one packet in nine while playing.
        session->SetSkipFrames(8);
        ASSERT_FALSE(Minute().csv.rows.empty());
    }
    void TearDown() override { session.reset(); }

    RecordingPlayback& playback() { return session->playback(); }
    bool Open(const std::string& path = Minute().path) {
        std::string error;
        const bool opened = session->OpenRecording(path, error);
        EXPECT_TRUE(opened) << error;
        return opened && Landed(0);
    }
    // Waits until a jump after the `before`th has landed and nothing is pending.
    bool Landed(uint64_t before) {
        return QTest::qWaitFor(
            [&] {
                const CapturePlayer::Status s = playback().player()->status();
                return s.jumps > before && !s.pending;
            },
            kWaitMs);
    }
    uint64_t Jumps() { return playback().player()->status().jumps; }
    bool SeekTo(int64_t timeNs) {
        const uint64_t before = Jumps();
        playback().SeekTo(timeNs);
        return Landed(before);
    }

    // What the dashboard shows equals decoded row `row` (-1: before any packet).
    void ExpectShows(int row, const std::string& where) {
        SCOPED_TRACE(where);
        const CsvTable& csv = Minute().csv;
        if (row < 0) {
            for (int k = 0; k < kReadoutCount; ++k)
                EXPECT_EQ(session->display().ReadoutText(k), "");
            return;
        }
        const std::vector<std::string>& fields = csv.rows.at(static_cast<std::size_t>(row));
        const int firstLed = csv.Column("battery_volts") + 1;
        for (int n = 0; n < kLedCount; ++n)
            EXPECT_EQ(std::to_string(session->link().LedState(n)), fields[firstLed + n])
                << "LED " << n;
        for (int k = 0; k < kAnalogCount; ++k)
            EXPECT_EQ(session->display().ReadoutText(k), fields[firstLed + kLedCount + k]) << k;
        EXPECT_EQ(session->display().ReadoutText(kReadoutVoltage),
                  fields[csv.Column("battery_volts")]);
        EXPECT_EQ(session->display().ReadoutText(kReadoutTeam), fields[csv.Column("team")]);
        EXPECT_EQ(session->display().ReadoutText(kReadoutChannel), fields[csv.Column("channel")]);
        // Link Health's counters as they were then: the packets accepted so far.
        EXPECT_EQ(std::to_string(session->link().Stat(kStatRxOk)), fields[csv.Column("packet")]);
    }
    int64_t RowTimeNs(int row) const {
        const CsvTable& csv = Minute().csv;
        return Minute().reads.front().unixTimeNs +
               CsvTimeNs(csv.rows.at(static_cast<std::size_t>(row))[csv.Column("time")]);
    }

    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    std::unique_ptr<LinkSession> session;
};

TEST_F(PlaybackSessionTest, ASeekShowsTheDecodedRowOfThatMomentAndTheHistoryBeforeIt) {
    ASSERT_TRUE(Open());
    const int64_t first = Minute().reads.front().unixTimeNs;
    const int64_t last = Minute().reads.back().unixTimeNs;
    struct Case {
        const char* name;
        int64_t timeNs;
        int64_t landsNs;
    };
    const Case cases[] = {
        {"the start", first, first},
        {"inside", first + 12'345'678'901, first + 12'345'678'901},
        {"on a record's time", Minute().reads[400].unixTimeNs, Minute().reads[400].unixTimeNs},
        {"inside the device's absence", first + 31'500'000'000, first + 31'500'000'000},
        {"back before it", first + 29'000'000'000, first + 29'000'000'000},
        {"the end", last, last},
        {"past the end", last + 100 * kSecond, last},
        {"before the start", first - 5 * kSecond, first},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SeekTo(c.timeNs)) << c.name;
        EXPECT_EQ(playback().positionNs(), c.landsNs) << c.name;
        EXPECT_EQ(session->Now(), c.landsNs) << c.name;
        const int row = Minute().csv.RowAt(first, c.landsNs);
        ExpectShows(row, c.name);
        // Stale where it was stale live: a second after the last packet, on the recording's clock.
        const bool stale = row < 0 || c.landsNs - RowTimeNs(row) >= kSecond;
        EXPECT_EQ(session->IsStale(session->Now()), stale) << c.name;
        // The history holds every packet up to the moment (the recording is shorter than the
        // quarter of an hour a jump brings), with the times of their records.
        const PacketHistory& history = session->history();
        EXPECT_EQ(history.Count() - history.Oldest(), static_cast<uint64_t>(row + 1)) << c.name;
        PacketHistory::Entry newest;
        if (row >= 0 && history.Read(history.Count() - 1, newest)) {
            EXPECT_EQ(newest.timeNs, RowTimeNs(row)) << c.name;
        }
    }
}

TEST_F(PlaybackSessionTest, StepsGoFromReadToReadThatBroughtAPacket) {
    ASSERT_TRUE(Open());
    const int64_t first = Minute().reads.front().unixTimeNs;
    ASSERT_TRUE(SeekTo(first + 20 * kSecond));
    int row = Minute().csv.RowAt(first, playback().positionNs());
    for (int step = 0; step < 3; ++step) {
        int next = row + 1;
        while (RowTimeNs(next) == RowTimeNs(row)) ++next;
        const uint64_t before = Jumps();
        playback().StepForward();
        ASSERT_TRUE(Landed(before));
        EXPECT_EQ(playback().positionNs(), RowTimeNs(next));
        row = Minute().csv.RowAt(first, playback().positionNs());
        ExpectShows(row, "forward " + std::to_string(step));
    }
    for (int step = 0; step < 2; ++step) {
        int previous = row - 1;
        while (RowTimeNs(previous) == RowTimeNs(row)) --previous;
        const uint64_t before = Jumps();
        playback().StepBack();
        ASSERT_TRUE(Landed(before));
        EXPECT_EQ(playback().positionNs(), RowTimeNs(previous));
        row = previous;
        ExpectShows(row, "back " + std::to_string(step));
    }
}

TEST_F(PlaybackSessionTest, APauseShowsThePacketOfThatMomentWhateverTheDisplayRate) {
    ASSERT_TRUE(Open());
    const int64_t first = Minute().reads.front().unixTimeNs;
    ASSERT_TRUE(SeekTo(first + 10 * kSecond));
    playback().SetSpeed(4);
    playback().Play();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return playback().positionNs() > first + 11 * kSecond; }, kWaitMs));
    EXPECT_NE(session->statusText().find("playing minute.pcap \u00b7 00:1"), std::string::npos)
        << session->statusText();
    const uint64_t before = Jumps();
    playback().Pause();
    ASSERT_TRUE(Landed(before));
    EXPECT_FALSE(playback().playing());
    ExpectShows(Minute().csv.RowAt(first, playback().positionNs()), "paused");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return session->statusText().find("paused ") == 0; }, kWaitMs))
        << session->statusText();
    EXPECT_NE(session->statusText().find(" of 00:59.9 \u00b7 4\u00d7"), std::string::npos)
        << session->statusText();
}

TEST_F(PlaybackSessionTest,
       PlayedThroughItCountsWhatDecodeCountsAndARecordingOfItHoldsWhatWasPlayed) {
    ASSERT_TRUE(Open());
    const std::string copy = TestTempPath("copy.pcap");
    int error = 0;
    ASSERT_TRUE(session->StartRecording(copy, error)) << error;
    playback().SetSpeed(CapturePlayer::kFastest);
    playback().Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback().atEnd(); }, kWaitMs));
    EXPECT_EQ(session->StopRecording(), 0);

    EXPECT_EQ(session->link().Stat(kStatRxOk), static_cast<int>(Minute().csv.rows.size()));
    const std::string stats = [] {
        const std::string command =
            std::string("'") + ORVANE_TOOL + "' decode '" + Minute().path + "'";
        FILE* out = ::popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        for (std::size_t n; out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        if (out != nullptr) ::pclose(out);
        return text;
    }();
    const std::pair<const char*, int> counters[] = {
        {"rxok", kStatRxOk},         {"badck", kStatBadCk},   {"runt", kStatRunt},
        {"wrg-pkt#", kStatWrongPkt}, {"rxattn", kStatRxAttn}, {"rxlenpk", kStatRxLenPk}};
    for (const auto& [name, stat] : counters) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(stats, m, std::regex(std::string("\"") + name + "\":(\\d+)")))
            << stats;
        EXPECT_EQ(std::to_string(session->link().Stat(stat)), m[1].str()) << name;
    }

    // Every read played from the first one on, each with its recorded time.
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(copy)) << reader.message();
    CaptureRecord record;
    std::size_t i = 1;
    for (; reader.Read(record) == CaptureReader::kRecord; ++i) {
        ASSERT_LT(i, Minute().reads.size());
        EXPECT_EQ(record.unixTimeNs, Minute().reads[i].unixTimeNs);
        EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + record.count),
                  Minute().reads[i].bytes);
    }
    EXPECT_EQ(i, Minute().reads.size());
}

TEST_F(PlaybackSessionTest, TheAlarmsWatchWhatIsPlayedOnItsClock) {
    ASSERT_TRUE(Open());
    const int64_t first = Minute().reads.front().unixTimeNs;
    // The default rules: "no packet for 2 s" across the device's 3 s absence from 30 s on.
    ASSERT_TRUE(SeekTo(first + 28 * kSecond));
    playback().SetSpeed(2);
    playback().Play();
    const AlarmLog& log = session->alarms().log();
    int fired = -1;
    int cleared = -1;
    // The alarms take the recording's clock as the window follows it, a look behind the player.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (std::size_t i = 0; i < log.size(); ++i) {
                if (log.at(i).ruleId != "no-packet") continue;
                if (log.at(i).kind == AlarmLogEntry::Kind::kFired) fired = static_cast<int>(i);
                if (log.at(i).kind == AlarmLogEntry::Kind::kCleared) cleared = static_cast<int>(i);
            }
            return fired >= 0 && cleared > fired &&
                   log.at(static_cast<std::size_t>(fired)).unixTimeNs > first + 28 * kSecond;
        },
        kWaitMs));
    QSignalSpy handled(&playback(), &RecordingPlayback::jumped);
    playback().Pause();  // it lands where it played to
    // Two seconds after the last read before the absence, on the recording's clock and in
    // its UTC, within a look of the playback's tick (0.2 s of recording at 2x) or a few.
    const int64_t lastBefore =
        Minute()
            .reads[static_cast<std::size_t>(
                std::upper_bound(Minute().reads.begin(), Minute().reads.end(), first + 30 * kSecond,
                                 [](int64_t t, const TestRead& r) { return t < r.unixTimeNs; }) -
                Minute().reads.begin() - 1)]
            .unixTimeNs;
    EXPECT_GE(log.at(static_cast<std::size_t>(fired)).unixTimeNs, lastBefore + 2 * kSecond);
    EXPECT_LT(log.at(static_cast<std::size_t>(fired)).unixTimeNs, lastBefore + 3 * kSecond);
    // Cleared once the reads are back, at the next look.
    EXPECT_GE(log.at(static_cast<std::size_t>(cleared)).unixTimeNs, first + 33 * kSecond);
    EXPECT_LT(log.at(static_cast<std::size_t>(cleared)).unixTimeNs, first + 34 * kSecond);
    for (const ActiveAlarm& a : session->alarms().active())
        EXPECT_NE(session->alarms().rules()[static_cast<std::size_t>(a.ruleIndex)].id, "no-packet");
    // Back before the absence: nothing fires from the jump itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() > 0; }, kWaitMs));
    const std::size_t entries = log.size();
    handled.clear();
    ASSERT_TRUE(SeekTo(first + 5 * kSecond));
    // Once the session has taken the jump in, as the window does a turn after the player.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() > 0; }, kWaitMs));
    EXPECT_EQ(log.size(), entries);
}

TEST_F(PlaybackSessionTest, AFileThatCannotBePlayedLeavesThePortAsItWas) {
    ASSERT_TRUE(session->OpenPort(1, LinkSession::Failures::kReport));
    const std::string text = TestTempPath("notes.txt");
    std::ofstream(text) << "not a capture\n";
    const std::string ethernet = TestTempPath("ethernet.pcap");
    {
        const uint8_t header[24] = {0x4D, 0x3C, 0xB2, 0xA1, 2,    0,    4, 0, 0, 0, 0, 0,
                                    0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
        std::ofstream(ethernet, std::ios::binary).write(reinterpret_cast<const char*>(header), 24);
    }
    const std::string empty = TestTempPath("empty.pcap");
    ASSERT_TRUE(WriteTestCapture(empty, {}));
    const std::string cut = TestTempPath("cut.pcap");
    {
        std::ifstream in(Minute().path, std::ios::binary);
        std::vector<char> bytes(24 + 16 + 10);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(cut, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::pair<std::string, std::string> cases[] = {
        {TestTempPath("missing.pcap"), "No such file or directory"},
        {text, "it is no capture (pcap or pcapng)"},
        {ethernet, "link type 1, not 147"},
        {empty, "it holds no reads"},
        {cut, "it ends inside a record"},
    };
    for (const auto& [path, says] : cases) {
        std::string error;
        EXPECT_FALSE(session->OpenRecording(path, error)) << path;
        EXPECT_NE(error.find(says), std::string::npos) << path << ": " << error;
        EXPECT_FALSE(session->playingRecording());
        EXPECT_EQ(session->openPort(), 1) << path;
    }
    EXPECT_EQ(session->log().rowCount(), 1);  // "opened COM1 ...", nothing closed
}

TEST_F(PlaybackSessionTest, BackToLiveReopensThePortThatWasOpen) {
    ASSERT_TRUE(session->OpenPort(1, LinkSession::Failures::kReport));
    ASSERT_TRUE(pty.Write(DemoFrames(0, 50)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->link().Stat(kStatRxOk) >= 49; }, kWaitMs));
    const int32_t liveCount = session->link().Stat(kStatRxOk);

    ASSERT_TRUE(Open());
    EXPECT_EQ(session->openPort(), 0);
    EXPECT_EQ(session->markedPort(), 1);  // the CommPort mark, and what a save stores
    EXPECT_EQ(session->statusText(), "paused minute.pcap \u00b7 00:00.0 of 00:59.9 \u00b7 1\u00d7");

    session->BackToLive();
    EXPECT_FALSE(session->playingRecording());
    EXPECT_EQ(session->openPort(), 1);
    // The live link goes on from where the recording found it.
    EXPECT_EQ(session->link().Stat(kStatRxOk), liveCount);
    ASSERT_TRUE(pty.Write(DemoFrames(50, 50)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->link().Stat(kStatRxOk) >= liveCount + 50; },
                                kWaitMs));
    std::vector<std::string> events;
    for (int row = 0; row < session->log().rowCount(); ++row)
        events.push_back(session->log().EventText(row));
    const std::vector<std::string> expected = {
        "opened COM1 (" + pty.path() + ") at 19200 8N1", "closed COM1", "playing " + Minute().path,
        "stopped playing " + Minute().path, "opened COM1 (" + pty.path() + ") at 19200 8N1"};
    EXPECT_EQ(events, expected);
}

// The status line's words, as a table: the clock cut to tenths (never rounded up to a moment
// not reached), minutes past an hour, the speeds, and a name that cannot break the line.
TEST(PlaybackStatus, ReadsAsTheStatusLineShowsIt) {
    const std::pair<int64_t, const char*> clocks[] = {{0, "00:00.0"},
                                                      {99'999'999, "00:00.0"},
                                                      {12'345'678'901, "00:12.3"},
                                                      {59'999'999'999, "00:59.9"},
                                                      {151'000'000'000, "02:31.0"},
                                                      {6'000'000'000'000, "100:00.0"},
                                                      {-5, "00:00.0"}};
    for (const auto& [ns, text] : clocks) EXPECT_EQ(PlaybackClockText(ns), text) << ns;
    const std::pair<double, const char*> speeds[] = {{0.1, "0.1\u00d7"},
                                                     {0.25, "0.25\u00d7"},
                                                     {0.5, "0.5\u00d7"},
                                                     {1, "1\u00d7"},
                                                     {4, "4\u00d7"},
                                                     {16, "16\u00d7"},
                                                     {CapturePlayer::kFastest, "max"}};
    for (const auto& [speed, text] : speeds) EXPECT_EQ(PlaybackSpeedText(speed), text) << speed;
    PlaybackLine line{"a\nb.pcap", 12'345'678'901, 151'000'000'000, 4, true, false};
    EXPECT_EQ(PlaybackStatusText(line),
              "playing a?b.pcap \u00b7 00:12.3 of 02:31.0 \u00b7 4\u00d7");
    line.playing = false;
    line.atEnd = true;
    EXPECT_EQ(PlaybackStatusText(line).rfind("at the end a?b.pcap", 0), 0u);
    EXPECT_EQ(PlaybackUtcText(1'700'000'000'123'456'789), "2023-11-14 22:13:20.123 UTC");
}

// The README and the manual page list the speeds the transport bar offers, all of them.
TEST(PlaybackStatus, TheReadmeAndTheManualListEverySpeed) {
    const auto text = [](const char* path) {
        std::ifstream in(path);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Lines wrap anywhere: one blank stands for any run of them.
        return std::regex_replace(all, std::regex("\\s+"), " ");
    };
    std::string status, bar, manual;
    const std::size_t count = std::size(RecordingPlayback::kSpeeds);
    for (std::size_t i = 0; i < count; ++i) {
        const double speed = RecordingPlayback::kSpeeds[i];
        const std::string between = i == 0 ? "" : i + 1 == count ? " or " : ", ";
        const std::string shown = PlaybackSpeedText(speed);
        status += between + "`" + shown + "`";
        const bool fastest = speed == CapturePlayer::kFastest;
        bar += between + (fastest ? "as fast as possible" : shown);
        // roff writes the times sign as \(mu.
        manual += between + (fastest ? "as fast as possible"
                                     : shown.substr(0, shown.find("\u00d7")) + "\\(mu");
    }
    const std::string readme = text(ORVANE_README);
    EXPECT_NE(readme.find("the speed, " + status + "."), std::string::npos) << status;
    EXPECT_NE(readme.find("the speed (" + bar + ")"), std::string::npos) << bar;
    EXPECT_NE(text(ORVANE_MAN_PAGE).find("sets the speed (" + manual + ")"), std::string::npos)
        << manual;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
