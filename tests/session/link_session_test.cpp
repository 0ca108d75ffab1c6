// The session over real pseudo-terminals: the one route that opens ports and what it tells,
// the stale look and the rates at their deadlines, a lost device reopened, a COM name that
// follows its port link once the link appears, the link's event log, and a timer that only
// runs for a reason.
#include "session/link_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/dash_packet.h"
#include "platform/capture_file.h"
#include "platform/port_names.h"
#include "session/session_archive.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/port_doubles.h"
#include "tools/simulate_stream.h"

Q_DECLARE_METATYPE(PortFailure)

namespace {

constexpr int kWaitMs = 10000;

// No hot-plug notices: the session retries a lost device by its clock.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home.MapPort(3, pty.path());
        session = std::make_unique<LinkSession>();
        session->SetDeviceSourceFactory([] { return std::make_unique<NoDevices>(); });
    }
    void TearDown() override { session.reset(); }

    bool Says(const std::string& piece) const {
        return session->statusText().find(piece) != std::string::npos;
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (int row = 0; row < session->log().rowCount(); ++row)
            events.push_back(session->log().EventText(row));
        return events;
    }
    // Writes frames until the session has accepted `count` more.
    bool Stream(Pty& to, int count) {
        const int before = session->link().Stat(kStatRxOk);
        if (!to.Write(DemoFrames(m_frame, static_cast<uint64_t>(count)))) return false;
        m_frame += static_cast<uint64_t>(count);
        return QTest::qWaitFor(
            [&] { return session->link().Stat(kStatRxOk) >= before + count - 1; }, kWaitMs);
    }

    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    std::unique_ptr<LinkSession> session;
    uint64_t m_frame = 0;
};

TEST_F(SessionTest, APortOpensThroughItsLinkAndItsEventsAreLogged) {
    QSignalSpy changed(session.get(), &LinkSession::portChanged);
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session->openPort(), 3);
    EXPECT_EQ(session->markedPort(), 3);
    EXPECT_EQ(session->portState(), PortState::kOpen);
    EXPECT_EQ(session->devicePath(), pty.path());
    EXPECT_TRUE(Says("COM3 \u2192 " + pty.path() + " \u00b7 open, no data for 0 s"))
        << session->statusText();

    ASSERT_TRUE(Stream(pty, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Says("\u00b7 receiving \u00b7"); }, kWaitMs))
        << session->statusText();

    session->ClosePort();
    EXPECT_EQ(session->openPort(), 0);
    EXPECT_EQ(session->portState(), PortState::kClosed);
    EXPECT_EQ(Events(), (std::vector<std::string>{"opened COM3 (" + pty.path() + ") at 19200 8N1",
                                                  "closed COM3"}));
}

TEST_F(SessionTest, AFailedOpenSaysWhatFailedWhenReportedAndLeavesNoPortOpen) {
    qRegisterMetaType<PortFailure>();
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    home.MapPort(9, home.root() + "/gone");
    QSignalSpy failed(session.get(), &LinkSession::openFailed);

    EXPECT_FALSE(session->OpenPort(9, LinkSession::Failures::kReport));
    ASSERT_EQ(failed.count(), 1);
    const auto failure = failed.at(0).at(0).value<PortFailure>();
    EXPECT_EQ(failure.port, 9);
    EXPECT_EQ(failure.device, home.root() + "/gone");
    EXPECT_EQ(failure.problem,
              "Could not open " + home.root() + "/gone: No such file or directory.");
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_FALSE(failure.advice.empty());
    // The port open before is closed: at most one is open, and a failed open ends in none.
    EXPECT_EQ(session->openPort(), 0);
    EXPECT_EQ(session->markedPort(), 0);
    EXPECT_EQ(session->portState(), PortState::kFailed);
    EXPECT_TRUE(Says("COM9 \u2192 " + home.root() + "/gone \u00b7 failed: No such file"))
        << session->statusText();

    EXPECT_FALSE(session->OpenPort(9, LinkSession::Failures::kQuiet));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(session->OpenPort(3, LinkSession::Failures::kQuiet));  // given back: it opens
}

TEST_F(SessionTest, ValuesTurnStaleAtTheirDeadlineAndLiveOnTheNextPacket) {
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    EXPECT_TRUE(session->IsStale(session->Now()));  // nothing accepted yet
    // What the session holds at each turn of the look: how long after the last packet, and
    // whether the deadline timer was still waiting (a change that came with a packet's wake,
    // not with the timer) as it is signalled; the status line once that turn is over.
    struct Turn {
        bool stale;
        int64_t sinceLastNs;
        bool timerWaiting;
        std::string status;
    };
    std::vector<Turn> turns;
    QObject::connect(session.get(), &LinkSession::staleChanged, [&](bool stale) {
        turns.push_back(
            {stale, session->Now() - session->lastAcceptNs(), session->nextDeadlineMs() >= 0, ""});
        const std::size_t turn = turns.size() - 1;
        QMetaObject::invokeMethod(
            session.get(), [&, turn] { turns[turn].status = session->statusText(); },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(Stream(pty, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.size() == 1; }, kWaitMs));
    EXPECT_FALSE(turns[0].stale);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->framesPerSecond() > 0; }, kWaitMs));
    // While live, the timer waits no longer than until the moment the values turn stale.
    if (turns.size() == 1) {
        const int64_t staleInNs = session->lastAcceptNs() + kSecondNs - session->Now();
        EXPECT_LE(session->nextDeadlineMs(), std::max<int64_t>(0, staleInNs / 1'000'000) + 1);
    }

    // The stream stops: stale a second after the last packet, and the status says so as it
    // turns stale (0.0 frames/s), not at its next once-a-second look.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return turns.size() == 2 && !turns[1].status.empty(); }, kWaitMs));
    EXPECT_TRUE(turns[1].stale);
    EXPECT_GE(turns[1].sinceLastNs, kSecondNs);
    EXPECT_NE(turns[1].status.find("open, no data for "), std::string::npos) << turns[1].status;
    EXPECT_NE(turns[1].status.find(" s \u00b7 0.0 frames/s"), std::string::npos) << turns[1].status;

    // One packet makes the values live at once, not at a tick.
    ASSERT_TRUE(pty.Write(DemoFrames(m_frame++, 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.size() == 3; }, kWaitMs));
    EXPECT_FALSE(turns[2].stale);
    EXPECT_TRUE(turns[2].timerWaiting);
    EXPECT_FALSE(session->IsStale(session->Now()));
}

TEST_F(SessionTest, DamagedFramesPerMinuteAreTheCurrentPortsOnly) {
    Pty second;
    home.MapPort(2, second.path());
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    StreamOptions options;
    options.corrupt = 0.2;
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 200; ++i) stream.Next(bytes);
    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->meter().DamagedLastMinute() > 10; }, kWaitMs))
        << session->statusText();

    ASSERT_TRUE(session->OpenPort(2, LinkSession::Failures::kReport));
    EXPECT_EQ(session->meter().DamagedLastMinute(), 0);
    EXPECT_TRUE(Says("\u00b7 0 damaged/min")) << session->statusText();
}

TEST_F(SessionTest, WhatPrecedesTheFirstSyncOfAnOpenIsNoDamage) {
    // Each open meets its stream in the middle of a frame: the port opened, another port, the
    // device back after it went away. The counter of runts counts it; the figures do not.
    const auto meets = [&](Pty& to, uint64_t frame) {
        std::vector<uint8_t> bytes = DemoFrames(frame, 30);
        bytes.erase(bytes.begin(), bytes.begin() + 13);
        const int before = session->link().Stat(kStatRxOk);
        const int runts = session->link().Stat(kStatRunt);
        EXPECT_TRUE(to.Write(bytes));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return session->link().Stat(kStatRxOk) >= before + 29 &&
                       session->meter().RatePerSecond(&LinkCounters::rxOk) > 0;
            },
            kWaitMs));
        EXPECT_EQ(session->link().Stat(kStatRunt), runts + 1);
        EXPECT_EQ(session->meter().DamagedLastMinute(), 0);
        EXPECT_EQ(session->meter().GapsLastMinute(), 0);
    };
    Pty second;
    home.MapPort(2, second.path());
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    meets(pty, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Says("\u00b7 0 damaged/min"); }, kWaitMs))
        << session->statusText();
    ASSERT_TRUE(session->OpenPort(2, LinkSession::Failures::kReport));
    meets(second, 1000);

    second.Hangup();
    home.UnmapPort(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->portState() == PortState::kLost; }, kWaitMs));
    Pty back;
    home.MapPort(2, back.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->openPort() == 2; }, kWaitMs));
    meets(back, 5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Says("\u00b7 0 damaged/min"); }, kWaitMs))
        << session->statusText();
}

TEST_F(SessionTest, ALostDeviceIsReopenedWhenItComesBackBehindItsLink) {
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    ASSERT_TRUE(Stream(pty, 20));
    pty.Hangup();
    home.UnmapPort(3);  // gone with its link, as the simulator's is when it ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->portState() == PortState::kLost; }, kWaitMs));
    EXPECT_EQ(session->markedPort(), 3);  // still the port the user chose
    EXPECT_EQ(session->openPort(), 0);
    EXPECT_TRUE(Says("COM3 \u2192 " + pty.path() + " \u00b7 device lost, reconnecting"))
        << session->statusText();

    Pty back;
    home.MapPort(3, back.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->openPort() == 3; }, kWaitMs));
    EXPECT_EQ(session->devicePath(), back.path());
    ASSERT_TRUE(Stream(back, 20));
    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], "COM3 lost (the device hung up); reconnecting");
    EXPECT_EQ(events[2], "reopened COM3 (" + back.path() + ")");
}

TEST_F(SessionTest, AComNameFollowsItsPortLinkOnceTheLinkAppears) {
    EXPECT_FALSE(session->OpenPort(7, LinkSession::Failures::kQuiet));  // /dev/ttyS6: none
    EXPECT_EQ(session->portState(), PortState::kFailed);
    Pty late;
    home.MapPort(7, late.path());  // the simulator started after the dashboard
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->openPort() == 7; }, kWaitMs));
    EXPECT_EQ(session->devicePath(), late.path());
    ASSERT_TRUE(Stream(late, 10));
}

TEST_F(SessionTest, ChoosingADeviceTriesItBeforeItTakesTheLink) {
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    int linkError = -1;
    // /dev/zero is no serial device: COM3 keeps its link to the pty that worked.
    EXPECT_FALSE(session->OpenPortAt(3, "/dev/zero", linkError));
    EXPECT_EQ(PortDevicePath("COM3"), home.root() + "/orvane/ports/COM3");
    char target[256] = {};
    ASSERT_GT(::readlink(PortDevicePath("COM3").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), pty.path());

    Pty other;
    EXPECT_TRUE(session->OpenPortAt(3, other.path(), linkError));
    EXPECT_EQ(linkError, 0);
    // readlink writes no terminating zero: the first link may have been the longer one.
    const ssize_t length = ::readlink(PortDevicePath("COM3").c_str(), target, sizeof target - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)), other.path());
    EXPECT_EQ(session->devicePath(), other.path());
}

TEST_F(SessionTest, ATalkativePacketLogArrivesInBoundedBatchesAndNeverSlowsTheReader) {
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    session->link().set_verbosity(0);  // a line for every packet
    QSignalSpy rows(&session->log(), &QAbstractItemModel::rowsInserted);
    const int before = session->log().rowCount();
    ASSERT_TRUE(Stream(pty, 2000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session->log().rowCount() >= std::min(before + 2000, LogModel::kCapacity); },
        kWaitMs));
    // Thousands of lines, a few dozen batches.
    EXPECT_LT(rows.count(), 200);
    EXPECT_LE(session->log().rowCount(), LogModel::kCapacity);
    EXPECT_EQ(session->log().EventText(session->log().rowCount() - 1).rfind("$24:", 0), 0u);
}

TEST_F(SessionTest, TheTimerRunsOnlyForAReason) {
    // Nothing open, nothing recorded: no deadline at all.
    EXPECT_LT(session->nextDeadlineMs(), 0);
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    // Open: the status line's figures once a second.
    EXPECT_GE(session->nextDeadlineMs(), 0);
    EXPECT_LE(session->nextDeadlineMs(), 1000);
    session->ClosePort();
    EXPECT_LT(session->nextDeadlineMs(), 0);
}

TEST_F(SessionTest, ARecordingHoldsEveryReadWithItsOwnTimeAcrossAPortSwitch) {
    Pty second;
    home.MapPort(2, second.path());
    const std::string path = home.root() + "/session.pcap";
    int error = 0;
    ASSERT_TRUE(session->StartRecording(path, error)) << error;
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    ASSERT_TRUE(Stream(pty, 200));
    ASSERT_TRUE(session->OpenPort(2, LinkSession::Failures::kReport));
    ASSERT_TRUE(Stream(second, 100));
    EXPECT_EQ(session->StopRecording(), 0);
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(path));
    CaptureRecord record;
    std::vector<uint8_t> bytes;
    while (reader.Read(record) == CaptureReader::kRecord)
        bytes.insert(bytes.end(), record.bytes, record.bytes + record.count);
    EXPECT_EQ(bytes, DemoFrames(0, 300));
}

// The bytes of every record of a capture, one after the other.
std::vector<uint8_t> CapturedBytes(const std::string& path) {
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(path)) << path;
    CaptureRecord record;
    std::vector<uint8_t> bytes;
    while (reader.Read(record) == CaptureReader::kRecord)
        bytes.insert(bytes.end(), record.bytes, record.bytes + record.count);
    return bytes;
}

// Keep every session: a port session is one file from its opening to the next port, across
// a device that went away and came back; turning it off and on ends one and starts another.
TEST_F(SessionTest, KeepingEverySessionRecordsEachPortSessionInAFileOfItsOwn) {
    const std::string folder = home.root() + "/recordings";
    SessionArchive& archive = session->archive();
    archive.SetFolder(folder);
    archive.SetEnabled(true);
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    ASSERT_TRUE(archive.running());
    const std::string first = archive.path();
    EXPECT_EQ(first.rfind(folder + "/COM3-", 0), 0u) << first;
    ASSERT_TRUE(Stream(pty, 30));
    pty.Hangup();
    home.UnmapPort(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->portState() == PortState::kLost; }, kWaitMs));
    Pty back;
    home.MapPort(3, back.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->openPort() == 3; }, kWaitMs));
    ASSERT_TRUE(Stream(back, 30));
    EXPECT_EQ(archive.path(), first);  // the same session

    Pty other;
    home.MapPort(4, other.path());
    ASSERT_TRUE(session->OpenPort(4, LinkSession::Failures::kReport));
    const std::string second = archive.path();
    EXPECT_EQ(second.rfind(folder + "/COM4-", 0), 0u) << second;
    EXPECT_EQ(CapturedBytes(first), DemoFrames(0, 60));
    ASSERT_TRUE(Stream(other, 10));
    archive.SetEnabled(false);
    EXPECT_FALSE(archive.running());
    EXPECT_EQ(CapturedBytes(second), DemoFrames(60, 10));
    archive.SetEnabled(true);  // from now on, into a file of its own
    ASSERT_TRUE(archive.running());
    EXPECT_NE(archive.path(), second);
    session->ClosePort();
    EXPECT_FALSE(archive.running());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
