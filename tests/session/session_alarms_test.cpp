// The session's alarms over real pseudo-terminals fed at the line's pace: a sagging battery
// and a stopped simulator fire on time (within a display frame of the rule's delay, on the
// session's one timer), the rules come from alarms.ini with its bad lines told, a closed port
// leaves nothing to wait for, a recording on alarm holds the reads of the seconds before
// the alarm and ends the seconds after the last one cleared, and every recording being made
// when an alarm fires holds it in its marks file, where its playback finds it.
#include "session/session_alarms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alarms/alarm_file.h"
#include "comm/marks_file.h"
#include "comm/playback_markers.h"
#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "link/voltage_text.h"
#include "platform/capture_file.h"
#include "platform/config_folder.h"
#include "session/alarm_recording.h"
#include "session/link_session.h"
#include "session/session_archive.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/port_doubles.h"
#include "tools/simulate_stream.h"

namespace {

constexpr int kWaitMs = 15000;
// What "on time" means: within one of the dashboard's display frames.
constexpr int64_t kDisplayFrameNs = 25'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;

// FF FF and frame `index` of `stream`'s demo pattern.
std::vector<uint8_t> Frame(const FrameStream& stream, uint64_t index) {
    std::vector<uint8_t> frame{0xFF, 0xFF};
    frame.resize(2 + kPacketSize);
    stream.DemoPacket(index, frame.data() + 2);
    return frame;
}

// Writes frames into a pty on a thread of its own at the line's pace, as the operator
// interface would; the pacing is the stream's, not a wait of the test.
class PacedWriter {
  public:
    PacedWriter(Pty& pty, std::vector<std::vector<uint8_t>> frames) : m_frames(std::move(frames)) {
        m_thread = std::thread([this, &pty] {
            const auto start = std::chrono::steady_clock::now();
            const auto spacing = std::chrono::nanoseconds(13'541'667);  // 73.8 frames a second
            for (std::size_t i = 0; i < m_frames.size() && !m_stop.load(); ++i) {
                std::this_thread::sleep_until(start + spacing * i);
                if (!pty.Write(m_frames[i], &m_stop)) break;
                m_written.store(i + 1);
            }
            m_done.store(true);
        });
    }
    ~PacedWriter() {
        m_stop.store(true);
        m_thread.join();
    }
    bool done() const { return m_done.load(); }

  private:
    std::vector<std::vector<uint8_t>> m_frames;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::size_t> m_written{0};
    std::thread m_thread;
};

// Everything the session's alarms said, with the session's clock when each was said.
struct Heard {
    struct Said {
        AlarmLogEntry entry;
        int64_t heardNs;
    };
    std::vector<Said> fired, cleared;
};

class SessionAlarmsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home.MapPort(3, pty.path());
        ::setenv("XDG_DATA_HOME", (home.root() + "/data").c_str(), 1);
    }
    void TearDown() override {
        session.reset();
        ::unsetenv("XDG_DATA_HOME");
    }
    void MakeSession() {
        session = std::make_unique<LinkSession>();
        session->SetDeviceSourceFactory([] { return std::make_unique<NoDevices>(); });
        SessionAlarms* alarms = &session->alarms();
        QObject::connect(alarms, &SessionAlarms::fired, [this](const AlarmLogEntry& e) {
            heard.fired.push_back({e, session->Now()});
        });
        QObject::connect(alarms, &SessionAlarms::cleared, [this](const AlarmLogEntry& e) {
            heard.cleared.push_back({e, session->Now()});
        });
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (int row = 0; row < session->log().rowCount(); ++row)
            events.push_back(session->log().EventText(row));
        return events;
    }
    bool Logged(const std::string& piece) const {
        const std::vector<std::string> events = Events();
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) {
            return e.find(piece) != std::string::npos;
        });
    }
    // The accept time of the first packet in the history that `test` picks; -1 when none.
    int64_t FirstAccepted(const std::function<bool(const uint8_t*)>& test) const {
        const PacketHistory& history = session->history();
        for (uint64_t i = history.Oldest(); i < history.Count(); ++i) {
            PacketHistory::Entry entry;
            if (history.Read(i, entry) && test(entry.packet)) return entry.timeNs;
        }
        return -1;
    }

    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    std::unique_ptr<LinkSession> session;
    Heard heard;
};

AlarmRule Rule(const std::string& id, AlarmQuantity quantity, AlarmCondition condition,
               double threshold, int64_t delayMs, AlarmSeverity severity) {
    AlarmRule rule;
    rule.id = id;
    rule.quantity = quantity;
    rule.condition = condition;
    rule.threshold = threshold;
    rule.delayMs = delayMs;
    rule.severity = severity;
    rule.message = id + " message";
    return rule;
}

TEST_F(SessionAlarmsTest, ASaggingBatteryFiresItsRuleWithinADisplayFrameOfTheDelay) {
    MakeSession();
    session->alarms().SetRules({Rule("battery-low", AlarmQuantity::kBatteryVolts,
                                     AlarmCondition::kBelow, 11.0, 1000, AlarmSeverity::kWarning)});
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    // 11.6 V down to 10.8 V over two seconds of stream, then three seconds at 10.8 V.
    StreamOptions options;
    options.batterySag = true;
    options.batteryFrom = 11.6;
    options.batteryTo = 10.8;
    options.batteryOverSeconds = 2;
    const FrameStream stream(options);
    std::vector<std::vector<uint8_t>> frames;
    for (uint64_t i = 0; i < 370; ++i) frames.push_back(Frame(stream, i));
    PacedWriter writer(pty, std::move(frames));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.fired.empty(); }, kWaitMs));
    const int64_t below =
        FirstAccepted([](const uint8_t* p) { return VoltageTenths(p[kBattery]) < 110; });
    ASSERT_GE(below, 0);
    const Heard::Said& fired = heard.fired.front();
    EXPECT_EQ(fired.entry.ruleId, "battery-low");
    EXPECT_LT(fired.entry.value, 11.0);  // the value that held when the delay ran out
    // The delay ran out a second after the first packet below 11.0 V, and it was heard then.
    EXPECT_EQ(fired.entry.monotonicNs, below + kSecondNs);
    EXPECT_GE(fired.heardNs, fired.entry.monotonicNs);
    EXPECT_LE(fired.heardNs - fired.entry.monotonicNs, kDisplayFrameNs)
        << "heard " << (fired.heardNs - fired.entry.monotonicNs) / 1e6 << " ms late";
    EXPECT_EQ(session->alarms().active().size(), 1u);
    EXPECT_TRUE(session->alarms().look().any);
    EXPECT_EQ(session->alarms().look().message, "battery-low message");
    EXPECT_EQ(heard.fired.size(), 1u);
}

TEST_F(SessionAlarmsTest, AStoppedSimulatorRaisesTheDefaultNoPacketRuleOnTimeAndAPacketClearsIt) {
    MakeSession();  // no alarms.ini: the default rules, "no packet for 2 s" among them
    ASSERT_EQ(session->alarms().rulesPath(), home.root() + "/orvane/alarms.ini");
    ASSERT_GE(session->alarms().engine().FindRule("no-packet"), 0);
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    const FrameStream stream{StreamOptions{}};
    std::vector<std::vector<uint8_t>> frames;
    for (uint64_t i = 0; i < 40; ++i) frames.push_back(Frame(stream, i));
    {
        PacedWriter writer(pty, frames);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session->link().Stat(kStatRxOk) >= 39; }, kWaitMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.fired.empty(); }, kWaitMs));
    const Heard::Said& fired = heard.fired.front();
    EXPECT_EQ(fired.entry.ruleId, "no-packet");
    EXPECT_EQ(fired.entry.severity, AlarmSeverity::kCritical);
    EXPECT_EQ(fired.entry.monotonicNs, session->lastAcceptNs() + 2 * kSecondNs);
    EXPECT_GE(fired.heardNs, fired.entry.monotonicNs);
    EXPECT_LE(fired.heardNs - fired.entry.monotonicNs, kDisplayFrameNs)
        << "heard " << (fired.heardNs - fired.entry.monotonicNs) / 1e6 << " ms late";
    EXPECT_EQ(session->alarms().look().worst, AlarmSeverity::kCritical);

    // The simulator comes back: its first packet clears the alarm.
    std::vector<std::vector<uint8_t>> more;
    for (uint64_t i = 40; i < 60; ++i) more.push_back(Frame(stream, i));
    PacedWriter writer(pty, more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.cleared.empty(); }, kWaitMs));
    const AlarmLogEntry& cleared = heard.cleared.front().entry;
    EXPECT_EQ(cleared.kind, AlarmLogEntry::Kind::kCleared);
    EXPECT_EQ(cleared.ruleId, "no-packet");
    EXPECT_GT(cleared.durationNs, 0);
    EXPECT_TRUE(session->alarms().active().empty());
    // The log keeps both, with the rule, value and duration.
    const AlarmLog& log = session->alarms().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.at(0).kind, AlarmLogEntry::Kind::kFired);
    EXPECT_EQ(log.at(0).valueText, "2.000");
    EXPECT_EQ(log.at(1).durationNs, cleared.durationNs);
}

TEST_F(SessionAlarmsTest, AQuietPortWantsNoLookAtTheFiguresUntilDamageArrives) {
    MakeSession();  // the default rules: damaged frames above 10 a minute among them
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    // Nothing comes: once "no packet" has fired the figures rest, and the alarms want no clock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session->alarms().figuresAtRest() && session->alarms().NextDeadline() < 0; },
        kWaitMs));
    // Damaged frames only, no packet accepted: the reads wake the alarms, which look again.
    const FrameStream stream{StreamOptions{}};
    std::vector<uint8_t> noise;
    for (uint64_t i = 0; i < 15; ++i) {
        std::vector<uint8_t> frame = Frame(stream, i);
        frame[6] ^= 0x40;
        noise.insert(noise.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(pty.Write(noise));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(heard.fired.begin(), heard.fired.end(), [](const Heard::Said& s) {
                return s.entry.ruleId == "damaged-frames";
            });
        },
        kWaitMs));
    EXPECT_EQ(session->link().Stat(kStatRxOk), 0);
}

TEST_F(SessionAlarmsTest, AClosedPortLeavesNoAlarmToWaitFor) {
    MakeSession();
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    // Open: "no packet" counts and the link's figures are looked at.
    EXPECT_GE(session->alarms().NextDeadline(), 0);
    session->ClosePort();
    EXPECT_LT(session->alarms().NextDeadline(), 0);
    EXPECT_LT(session->nextDeadlineMs(), 0);
}

TEST_F(SessionAlarmsTest, ABadRulesFileIsToldInTheLogAndItsGoodRulesAreInForce) {
    ASSERT_TRUE(MakeFolders(home.root() + "/orvane"));
    std::ofstream(home.root() + "/orvane/alarms.ini") << "[tether]\n"
                                                         "value = Tether Detect\n"
                                                         "condition = turns off\n"
                                                         "treshold = 3\n"
                                                         "[broken]\n"
                                                         "value = battery\n";
    MakeSession();
    ASSERT_EQ(session->alarms().rules().size(), 1u);
    EXPECT_EQ(session->alarms().rules()[0].id, "tether");
    EXPECT_TRUE(Logged("alarm rules: " + home.root() + "/orvane/alarms.ini:4: ")) << trace.Text();
    EXPECT_TRUE(Logged("alarms.ini:5: ")) << trace.Text();
    EXPECT_EQ(session->alarms().notice(), "alarms.ini: 2 lines not read (see Link Health)");

    // Saved rules replace the file and the notice goes.
    std::string reason;
    EXPECT_EQ(session->alarms().SaveRules(session->alarms().rules(), reason), 0) << reason;
    EXPECT_TRUE(session->alarms().notice().empty());
}

class AlarmRecordingTest : public SessionAlarmsTest {
  protected:
    // Frames whose team number is 1234, then 99 (the alarm), then 1234 again.
    std::vector<std::vector<uint8_t>> TeamFrames(uint64_t before, uint64_t during,
                                                 uint64_t after) const {
        StreamOptions normal;
        StreamOptions odd;
        odd.team = 99;
        const FrameStream a(normal), b(odd);
        std::vector<std::vector<uint8_t>> frames;
        uint64_t i = 0;
        for (; i < before; ++i) frames.push_back(Frame(a, i));
        for (; i < before + during; ++i) frames.push_back(Frame(b, i));
        for (; i < before + during + after; ++i) frames.push_back(Frame(a, i));
        return frames;
    }
    void UseTeamRule() {
        session->alarms().SetRules({Rule("odd-team", AlarmQuantity::kTeam, AlarmCondition::kEqual,
                                         99, 0, AlarmSeverity::kWarning)});
    }
};

TEST_F(AlarmRecordingTest, TheCaptureHoldsTheReadsOfTheSecondsBeforeTheAlarmAndEndsAfterIt) {
    MakeSession();
    UseTeamRule();
    AlarmRecording& recording = session->alarmRecording();
    recording.Configure(true, 1);
    QStringList started;
    QObject::connect(&recording, &AlarmRecording::started,
                     [&](const QString& path) { started << path; });
    bool stopped = false;
    int64_t stoppedNs = 0;
    QObject::connect(&recording, &AlarmRecording::stopped, [&](const QString&, int error) {
        EXPECT_EQ(error, 0);
        stopped = true;
        stoppedNs = session->Now();
    });
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    // 2 s of an ordinary stream, a third of a second of the odd team, 2 s ordinary again.
    PacedWriter writer(pty, TeamFrames(148, 25, 148));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, kWaitMs));
    ASSERT_EQ(heard.fired.size(), 1u);
    ASSERT_EQ(heard.cleared.size(), 1u);
    ASSERT_EQ(started.size(), 1);
    // Ended a second after the alarm cleared, give or take a display frame.
    const int64_t clearedNs = heard.cleared.front().entry.monotonicNs;
    EXPECT_GE(stoppedNs, clearedNs + kSecondNs);
    EXPECT_LE(stoppedNs, clearedNs + kSecondNs + kDisplayFrameNs);

    const std::string path = started.front().toStdString();
    const std::string folder = home.root() + "/data/orvane/recordings";
    EXPECT_EQ(path.rfind(folder + "/alarm-", 0), 0u) << path;
    EXPECT_EQ(path.size(), folder.size() + std::string("/alarm-2026-12-24-131500.pcap").size());
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Decoded, the capture runs from a second before the alarm: real reads, each with its own
    // time, whose packets follow one another without a gap through the alarm and after it.
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(path));
    NullSink sink;
    DashLink link(sink);
    PacketHistory packets;
    link.SetPacketHistory(&packets);
    CaptureRecord record;
    int64_t firstNs = -1, lastNs = 0;
    int readsBefore = 0;
    const int64_t firedUnix = heard.fired.front().entry.unixTimeNs;
    while (reader.Read(record) == CaptureReader::kRecord) {
        if (firstNs < 0) firstNs = record.unixTimeNs;
        EXPECT_GE(record.unixTimeNs, lastNs);
        lastNs = record.unixTimeNs;
        if (record.unixTimeNs < firedUnix) ++readsBefore;
        link.RxProcessBytes(static_cast<int>(record.count), record.bytes);
    }
    // The ring kept what the reader read in that second: a read every 25 ms pass.
    EXPECT_GE(firstNs, firedUnix - kSecondNs - kDisplayFrameNs);
    EXPECT_LE(firstNs, firedUnix - kSecondNs + 2 * kDisplayFrameNs);
    EXPECT_GE(readsBefore, 30);
    EXPECT_GE(lastNs, firedUnix + kSecondNs);
    std::vector<int> teams;
    for (uint64_t i = 1; i < packets.Count(); ++i) {
        PacketHistory::Entry earlier, later;
        ASSERT_TRUE(packets.Read(i - 1, earlier));
        ASSERT_TRUE(packets.Read(i, later));
        EXPECT_FALSE(PacketHistory::IsGapBetween(earlier, later)) << i;
        if (teams.empty() || teams.back() != TeamNumber(later.packet))
            teams.push_back(TeamNumber(later.packet));
    }
    EXPECT_EQ(teams, (std::vector<int>{1234, 99, 1234}));
    EXPECT_GE(packets.Count(), 73u + 25u);  // a second's packets before the alarm, and it
    EXPECT_TRUE(Logged("alarm odd-team: recording to " + path)) << trace.Text();
    // The alarm that started it is marked in it.
    std::vector<Mark> marks;
    ASSERT_EQ(ReadMarks(MarksPathFor(path), marks), 0);
    EXPECT_EQ(marks, (std::vector<Mark>{{firedUnix, "warning", "odd-team message"}}));
}

TEST_F(AlarmRecordingTest, DoesNotStartWhileARecordingStartedByHandRuns) {
    MakeSession();
    UseTeamRule();
    session->alarmRecording().Configure(true, 1);
    int error = 0;
    ASSERT_TRUE(session->StartRecording(home.root() + "/by-hand.pcap", error)) << error;
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    PacedWriter writer(pty, TeamFrames(10, 10, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.fired.empty(); }, kWaitMs));
    EXPECT_FALSE(session->alarmRecording().running());
    EXPECT_TRUE(
        Logged("alarm odd-team: not recording on alarm, a recording started by hand is "
               "running"));
    EXPECT_EQ(session->StopRecording(), 0);
}

TEST_F(AlarmRecordingTest, AnAlarmIsMarkedInEveryRecordingBeingMadeAndItsPlaybackStopsThere) {
    MakeSession();
    session->alarms().SetRules({Rule("odd-team", AlarmQuantity::kTeam, AlarmCondition::kEqual, 99,
                                     0, AlarmSeverity::kCritical)});
    session->archive().SetEnabled(true);
    const std::string byHand = home.root() + "/by-hand.pcap";
    int error = 0;
    ASSERT_TRUE(session->StartRecording(byHand, error)) << error;
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    const std::string kept = session->archive().path();
    ASSERT_FALSE(kept.empty());
    {
        PacedWriter writer(pty, TeamFrames(40, 10, 40));
        ASSERT_TRUE(QTest::qWaitFor([&] { return writer.done(); }, kWaitMs));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session->link().Stat(kStatRxOk) >= 90; }, kWaitMs));
    }
    ASSERT_EQ(heard.fired.size(), 1u);
    const Mark expected{heard.fired.front().entry.unixTimeNs, "critical", "odd-team message"};
    for (const std::string& capture : {byHand, kept}) {
        std::vector<Mark> marks;
        ASSERT_EQ(ReadMarks(MarksPathFor(capture), marks), 0) << capture;
        EXPECT_EQ(marks, std::vector<Mark>{expected}) << capture;
    }
    ASSERT_EQ(session->StopRecording(), 0);
    session->ClosePort();

    // Played back, the alarm is a critical marker inside the recording, and "next marker"
    // from its start lands on it.
    std::string why;
    ASSERT_TRUE(session->OpenRecording(byHand, why)) << why;
    const RecordingPlayback& playback = session->playback();
    EXPECT_EQ(playback.markers().Count(kMarkerCritical), 1u);
    EXPECT_GT(expected.unixTimeNs, playback.firstNs());
    EXPECT_LT(expected.unixTimeNs, playback.lastNs());
    int64_t next = 0;
    ASSERT_TRUE(playback.markers().Next(playback.firstNs(), MarkerBit(kMarkerCritical), next));
    EXPECT_EQ(next, expected.unixTimeNs);
}

TEST_F(AlarmRecordingTest, AMarkThatCannotBeWrittenIsLoggedAndTheRecordingGoesOn) {
    MakeSession();
    UseTeamRule();
    const std::string path = home.root() + "/by-hand.pcap";
    ASSERT_TRUE(MakeFolders(MarksPathFor(path)));  // a folder where the marks file would go
    int error = 0;
    ASSERT_TRUE(session->StartRecording(path, error)) << error;
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    PacedWriter writer(pty, TeamFrames(10, 10, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.fired.empty(); }, kWaitMs));
    EXPECT_TRUE(Logged("cannot mark the alarm in " + MarksPathFor(path) + ": ")) << trace.Text();
    const uint64_t recordsAtAlarm = session->recorder().records();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session->recorder().records() > recordsAtAlarm; }, kWaitMs));
    EXPECT_TRUE(session->recording());
    EXPECT_EQ(session->StopRecording(), 0);
}

}  // namespace
