// The session with remote streams through a real broker: a dashboard on a port shares what it
// receives and a remote dashboard shows and records exactly the same; a broker that goes away
// and comes back is a stale spell and a counted gap; a wrong password is one plain state and no
// busy loop; sharing on and off, named by the team number, and the loops it refuses; Back to
// Live after a recording watches the remote stream again; a publisher that starts again is a
// new stream, not lost or damaged frames.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "comm/remote_directory.h"
#include "platform/capture_file.h"
#include "platform/clock.h"
#include "session/link_session.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tests/support/simulated_publisher.h"
#include "tests/support/test_captures.h"
#include "tools/publish_sources.h"
#include "tools/simulate_stream.h"

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so a passing test
// waits no longer than it needs to.
constexpr int kWaitMs = 15000;
constexpr char kMiddleDot[] = "\u00b7";

// The URL is checked with EXPECT because a gtest ASSERT returns nothing and cannot be used in a
// function that returns a value. A bad URL is therefore recorded as a failure, and the caller
// still gets the options back.
MqttClientOptions ClientOf(const TestBroker& broker) {
    MqttClientOptions client;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(broker.url(), client.broker, error)) << error;
    return client;
}

RemoteSourceOptions Watch(const TestBroker& broker, const std::string& name) {
    RemoteSourceOptions options;
    options.client = ClientOf(broker);
    options.name = name;
    return options;
}

// An empty name asks the session to take the name from the team number in the packets, so sharing
// then waits for a first packet.
PublisherOptions Share(const TestBroker& broker, const std::string& name) {
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = name;
    return options;
}

// The address as the session writes it in its status text and log, so expected strings can be
// built from the port the broker is using.
std::string Host(const TestBroker& broker) { return "127.0.0.1:" + std::to_string(broker.port()); }

// Holds its own copy of the bytes, so a record stays valid while the reader moves on. The
// defaulted comparison covers time and content, which lets two whole captures be compared with one
// EXPECT_EQ.
struct Record {
    int64_t unixTimeNs;
    std::vector<uint8_t> bytes;
    bool operator==(const Record&) const = default;
};

// Reading ends at the first result that is not a record, whatever its cause, so a file cut short
// shows up as a shorter list and not as an error here.
std::vector<Record> Records(const std::string& path) {
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.message();
    std::vector<Record> records;
    CaptureRecord record;
    while (reader.Read(record) == CaptureReader::kRecord)
        records.push_back({record.unixTimeNs, {record.bytes, record.bytes + record.count}});
    return records;
}

// Two complete sessions in one process: `port` reads the pseudo-terminal mapped as port 3, and
// `viewer` watches through the broker. They share no state directly, so what the viewer shows of
// the port's data has come through the broker.
class RemoteSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start()) << broker.Log();
        home.MapPort(3, pty.path());
        for (auto* session : {&port, &viewer}) {
            *session = std::make_unique<LinkSession>();
            (*session)->SetDeviceSourceFactory([] { return std::make_unique<NoDevices>(); });
            // As the window starts it: the link from its start values, every packet shown.
            (*session)->link().Init();
            (*session)->link().ResetStats();
            (*session)->SetSkipFrames(0);
        }
    }
    // The sessions go first, while the fixture's broker, config folder and pseudo-terminal still
    // exist. Objects local to a test body are already gone by now, because gtest calls TearDown
    // after the body has returned.
    void TearDown() override {
        viewer.reset();
        port.reset();
    }

    // Looks for a piece anywhere in the status text, since the rest of the line holds figures that
    // change from run to run.
    static bool Says(const LinkSession& session, const std::string& piece) {
        return session.statusText().find(piece) != std::string::npos;
    }
    static std::vector<std::string> Events(LinkSession& session) {
        std::vector<std::string> events;
        for (int row = 0; row < session.log().rowCount(); ++row)
            events.push_back(session.log().EventText(row));
        return events;
    }
    // Counts exact matches of the whole event text; an event that merely begins with the text does
    // not count.
    static int Count(const std::vector<std::string>& events, const std::string& event) {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    // Declared first and so destroyed last: members go in reverse order, and the broker outlasts
    // everything that may be connected to it.
    TestBroker broker;
    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    std::unique_ptr<LinkSession> port;
    std::unique_ptr<LinkSession> viewer;
};

// The viewer connects before anything is shared, which brings out the "no data" state first.
// Sharing and both recordings are then running before the first byte is written, so neither side
// misses the start of the stream.
TEST_F(RemoteSessionTest, ARemoteDashboardShowsCountsAndRecordsWhatThePortDashboardDoes) {
    std::string error;
    ASSERT_TRUE(viewer->OpenRemote(Watch(broker, "1234"), error)) << error;
    EXPECT_EQ(viewer->markedPort(), 0);  // no COM port is marked while remote
    ASSERT_TRUE(QTest::qWaitFor([&] { return Says(*viewer, "no data for"); }, kWaitMs))
        << viewer->statusText();
    // rfind with position 0 can match only at the start, so this checks that the status line
    // begins with the title.
    EXPECT_EQ(viewer->statusText().rfind("remote 1234 @ " + Host(broker) + " " + kMiddleDot, 0), 0u)
        << viewer->statusText();

    ASSERT_TRUE(port->OpenPort(3, LinkSession::Failures::kReport));
    ASSERT_TRUE(port->StartSharing(Share(broker, "1234"), error)) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Says(*port, " \u00b7 sharing as 1234"); }, kWaitMs))
        << port->statusText();
    const std::string portCapture = home.root() + "/port.pcap";
    const std::string remoteCapture = home.root() + "/remote.pcap";
    int failure = 0;
    ASSERT_TRUE(port->StartRecording(portCapture, failure)) << failure;
    ASSERT_TRUE(viewer->StartRecording(remoteCapture, failure)) << failure;

    // A line with damage of every kind, so the counters have something to agree on.
    StreamOptions damaged;
    damaged.corrupt = 0.05;
    damaged.noise = 0.05;
    damaged.drop = 0.02;
    FrameStream stream(damaged);
    // Each burst is written only after the port has counted the one before. That keeps unread
    // bytes from piling up in the pseudo-terminal, and makes ten bursts arrive as at least ten
    // separate reads, which the record count below relies on.
    for (int burst = 0; burst < 10; ++burst) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 30; ++i) stream.Next(bytes);
        ASSERT_TRUE(pty.Write(bytes));
        const int32_t want = static_cast<int32_t>(stream.tally().expectRxAttn);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return port->link().Stat(kStatRxAttn) >= want; }, kWaitMs));
    }
    // The viewer runs behind the port by the trip through the broker. Comparing counters, lamps
    // and readouts before its attention count has caught up would fail by timing alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->link().Stat(kStatRxAttn) == port->link().Stat(kStatRxAttn); },
        kWaitMs))
        << viewer->statusText();
    // Checked against the generator's own tally, because the two sessions agreeing with each other
    // would not show that either is right.
    EXPECT_EQ(port->link().Stat(kStatRxOk), static_cast<int32_t>(stream.tally().expectRxOk));
    for (int i = 0; i < kStatCount; ++i)
        EXPECT_EQ(viewer->link().Stat(i), port->link().Stat(i)) << kStatNames[i];
    for (int n = 0; n < kLedCount; ++n)
        EXPECT_EQ(viewer->link().LedState(n), port->link().LedState(n)) << "LED " << n;
    for (int k = 0; k < kReadoutCount; ++k)
        EXPECT_EQ(viewer->display().ReadoutText(k), port->display().ReadoutText(k)) << k;
    EXPECT_EQ(viewer->history().Count(), port->history().Count());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Says(*viewer, "\u00b7 receiving \u00b7"); }, kWaitMs))
        << viewer->statusText();
    EXPECT_TRUE(Says(*viewer, " behind")) << viewer->statusText();
    EXPECT_EQ(viewer->remote().status().malformed, 0u);

    // Both captures hold the same reads with the same times: the port's own clock.
    EXPECT_EQ(port->StopRecording(), 0);
    EXPECT_EQ(viewer->StopRecording(), 0);
    const std::vector<Record> recorded = Records(portCapture);
    // Without this lower bound, two empty captures would compare equal and pass.
    EXPECT_GE(recorded.size(), 10u);
    EXPECT_EQ(Records(remoteCapture), recorded);

    // Choosing a port goes back to the port.
    Pty other;
    home.MapPort(2, other.path());
    ASSERT_TRUE(viewer->OpenPort(2, LinkSession::Failures::kReport));
    EXPECT_FALSE(viewer->watchingRemote());
    EXPECT_EQ(viewer->markedPort(), 2);
    const std::vector<std::string> events = Events(*viewer);
    EXPECT_EQ(Count(events, "watching remote 1234 @ " + Host(broker)), 1);
    EXPECT_EQ(Count(events, "closed remote 1234 @ " + Host(broker)), 1);
}

TEST_F(RemoteSessionTest, ABrokerThatGoesAwayMakesTheValuesStaleUntilItIsBackAndTheGapIsCounted) {
    SimulatedPublisher shared;
    std::string error;
    ASSERT_TRUE(shared.Start(Share(broker, "1234"), error)) << error;
    RemotePublisher& publisher = shared.publisher;

    QSignalSpy stale(viewer.get(), &LinkSession::staleChanged);
    ASSERT_TRUE(viewer->OpenRemote(Watch(broker, "1234"), error)) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->link().Stat(kStatRxOk) > 40; }, kWaitMs))
        << viewer->statusText();
    EXPECT_FALSE(viewer->IsStale(viewer->Now()));

    broker.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->IsStale(viewer->Now()); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Says(*viewer, "remote 1234 @ " + Host(broker) + " \u00b7 reconnecting: "); },
        kWaitMs))
        << viewer->statusText();
    // The signal follows the look: it comes with the window's next turn, not with the state.
    const auto signalled = [&](bool value) {
        return QTest::qWaitFor(
            [&] { return !stale.isEmpty() && stale.last().at(0).toBool() == value; }, kWaitMs);
    };
    EXPECT_TRUE(signalled(true));
    // The publisher holds a couple of seconds for the broker's return, then drops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.stats().dropped > 0; }, kWaitMs));
    const int32_t okBefore = viewer->link().Stat(kStatRxOk);
    ASSERT_TRUE(broker.Start()) << broker.Log();

    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->link().Stat(kStatRxOk) > okBefore + 40; },
                                3 * kWaitMs))
        << viewer->statusText();
    EXPECT_FALSE(viewer->IsStale(viewer->Now()));
    EXPECT_TRUE(signalled(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Says(*viewer, "\u00b7 receiving \u00b7"); }, kWaitMs))
        << viewer->statusText();
    const RemoteStatus status = viewer->remote().status();
    EXPECT_GE(status.gaps, 1u);
    EXPECT_GE(status.lost, publisher.stats().dropped);
    // The link meets the missing bytes as on a noisy line (a cut frame, a broken sequence),
    // and the status line counts them.
    EXPECT_GE(viewer->link().Stat(kStatWrongPkt) + viewer->link().Stat(kStatRunt) +
                  viewer->link().Stat(kStatBadCk),
              1);
    EXPECT_TRUE(Says(*viewer, "damaged/min")) << viewer->statusText();
    const std::vector<std::string> events = Events(*viewer);
    const std::string title = "remote 1234 @ " + Host(broker) + ": ";
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& e) {
        return e.rfind(title + "reconnecting: ", 0) == 0;
    })) << ::testing::PrintToString(events);
    EXPECT_GE(Count(events, title + "receiving"), 2) << ::testing::PrintToString(events);
    shared.Stop();
}

TEST_F(RemoteSessionTest, BackToLiveAfterARecordingWatchesTheRemoteStreamAgain) {
    SimulatedPublisher shared;
    std::string error;
    ASSERT_TRUE(shared.Start(Share(broker, "1234"), error)) << error;
    ASSERT_TRUE(viewer->OpenRemote(Watch(broker, "1234"), error)) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->link().Stat(kStatRxOk) > 20; }, kWaitMs))
        << viewer->statusText();

    const std::string capture = TestTempPath("remote-then-recording.pcap");
    ASSERT_TRUE(WriteTestCapture(capture, SimulatedReads(StreamOptions{}, 5)));
    ASSERT_TRUE(viewer->OpenRecording(capture, error)) << error;
    // Playing a recording takes the place of the remote stream, so the session has to remember
    // what it was watching for BackToLive to open it again.
    EXPECT_FALSE(viewer->watchingRemote());
    viewer->BackToLive();
    EXPECT_FALSE(viewer->playingRecording());
    ASSERT_TRUE(viewer->watchingRemote());
    EXPECT_EQ(viewer->remote().name(), "1234");
    // Taken after BackToLive, so packets counted during the first watch or from the recording
    // cannot satisfy the wait below.
    const int32_t okBefore = viewer->link().Stat(kStatRxOk);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return viewer->link().Stat(kStatRxOk) > okBefore + 20; }, kWaitMs))
        << viewer->statusText();
    EXPECT_TRUE(Says(*viewer, "remote 1234 @ " + Host(broker))) << viewer->statusText();
    shared.Stop();
    std::remove(capture.c_str());
}

TEST_F(RemoteSessionTest, AWrongPasswordIsOnePlainStateAndNoBusyLoop) {
    TestBroker guarded({"viewer", "right", "", "", ""});
    ASSERT_TRUE(guarded.Start()) << guarded.Log();
    RemoteSourceOptions options = Watch(guarded, "1234");
    options.client.broker.user = "viewer";
    options.client.password = Secret("wrong-horse-battery");
    std::string error;
    // Opening succeeds even with the wrong password: the refusal comes later, from the broker, and
    // shows in the status and not in `error`.
    ASSERT_TRUE(viewer->OpenRemote(std::move(options), error)) << error;
    const std::string refused =
        "remote 1234 @ " + Host(guarded) + " \u00b7 refused: not authorised";
    // Compares the whole text, so no changing figure or second message may appear beside the
    // refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->statusText() == refused; }, kWaitMs))
        << viewer->statusText();
    EXPECT_TRUE(viewer->IsStale(viewer->Now()));

    // Tried again with back-off: a handful of attempts in three seconds, not thousands.
    const uint64_t before = viewer->remote().status().attempts;
    QTest::qWait(3000);
    const uint64_t attempts = viewer->remote().status().attempts - before;
    EXPECT_LE(attempts, 3u);
    const std::vector<std::string> events = Events(*viewer);
    // The retries go on, but the log gets a single line, because being refused again is not a new
    // state.
    EXPECT_EQ(Count(events, "remote 1234 @ " + Host(guarded) + ": refused: not authorised"), 1)
        << ::testing::PrintToString(events);
    // The password must reach neither the log nor the trace. Searching for its beginning also
    // finds a shortened copy.
    for (const std::string& event : events)
        EXPECT_EQ(event.find("wrong-horse"), std::string::npos) << event;
    EXPECT_EQ(trace.Text().find("wrong-horse"), std::string::npos);
}

// The directory is a separate client of the same broker, so it shows what other dashboards would
// see and not what the sharing session believes of itself.
TEST_F(RemoteSessionTest, SharingStartsAndStopsAndIsNamedByTheTeamNumber) {
    RemoteDirectory directory;
    std::string error;
    ASSERT_TRUE(directory.Start(ClientOf(broker), {}, error)) << error;
    // Writes each name with + for online or - for offline and a space after it, so one shared
    // stream reads "1234+ " and the trailing space belongs in the expected text.
    const auto listed = [&] {
        std::string text;
        for (const RemoteName& n : directory.listing().names)
            text += n.name + (n.online ? "+ " : "- ");
        return text;
    };
    // Until the subscription stands, an empty listing would mean only that nothing has been heard
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return directory.listing().subscribed; }, kWaitMs));
    EXPECT_EQ(listed(), "");

    ASSERT_TRUE(port->OpenPort(3, LinkSession::Failures::kReport));
    QSignalSpy changed(port.get(), &LinkSession::sharingChanged);
    ASSERT_TRUE(port->StartSharing(Share(broker, ""), error)) << error;
    EXPECT_TRUE(port->sharing());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Says(*port, " \u00b7 sharing: waiting for a packet"); }, kWaitMs))
        << port->statusText();
    ASSERT_TRUE(pty.Write(DemoFrames(0, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Says(*port, " \u00b7 sharing as 1234"); }, kWaitMs))
        << port->statusText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == "1234+ "; }, kWaitMs)) << listed();

    // Watching the shared stream on its own broker would send it round in a circle.
    EXPECT_FALSE(port->OpenRemote(Watch(broker, "1234"), error));
    EXPECT_NE(error.find("back to itself"), std::string::npos) << error;
    EXPECT_EQ(port->openPort(), 3);  // the port stays as it was

    port->StopSharing();
    EXPECT_FALSE(port->sharing());
    // One signal for the start and one for the stop: finding the name from the first packet in
    // between emits none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(Says(*port, "sharing")) << port->statusText();
    // Stopping leaves the name listed and marks it offline.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == "1234- "; }, kWaitMs)) << listed();
    const uint64_t reads = port->share().stats().reads;
    ASSERT_TRUE(pty.Write(DemoFrames(20, 20)));
    // The first 20 frames alone cannot reach 39, so this wait proves that frames written after the
    // stop were received. The unchanged read count below then means they were not shared, and not
    // that they had yet to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->link().Stat(kStatRxOk) >= 39; }, kWaitMs));
    EXPECT_EQ(port->share().stats().reads, reads);  // out of the receive path
    const std::vector<std::string> events = Events(*port);
    EXPECT_EQ(Count(events, "sharing the stream on " + Host(broker) + " as its team number"), 1);
    EXPECT_EQ(Count(events, "sharing on " + Host(broker) + ": sharing as 1234"), 1);
    EXPECT_EQ(Count(events, "stopped sharing the stream on " + Host(broker)), 1);

    // A remote stream may be shared elsewhere, or under another name, but not back as itself.
    ASSERT_TRUE(viewer->OpenRemote(Watch(broker, "1234"), error)) << error;
    EXPECT_FALSE(viewer->StartSharing(Share(broker, "1234"), error));
    // An empty name is refused too, as it would become the packets' team number, here 1234, the
    // very name being watched.
    EXPECT_FALSE(viewer->StartSharing(Share(broker, ""), error));
    EXPECT_FALSE(viewer->sharing());
    EXPECT_TRUE(viewer->StartSharing(Share(broker, "pit-copy"), error)) << error;
    viewer->StopSharing();
    directory.Stop();
}

TEST_F(RemoteSessionTest, APublisherThatStartsAgainIsANewStreamAndNoLostOrDamagedFrames) {
    std::string error;
    ASSERT_TRUE(viewer->OpenRemote(Watch(broker, "1234"), error)) << error;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->remote().status().state.rfind("no data", 0) == 0; }, kWaitMs))
        << viewer->statusText();
    // The first run ends inside a frame; the second counts its packets from 100.
    Bytes runs[2];
    for (int seq = 0; seq < 10; ++seq) {
        runs[0] = Concat({runs[0], Frame(MakePacket(seq))});
        runs[1] = Concat({runs[1], Frame(MakePacket(100 + seq))});
    }
    const Bytes cut = Frame(MakePacket(10));
    runs[0] = Concat({runs[0], Bytes(cut.begin(), cut.begin() + 10)});
    for (int run = 0; run < 2; ++run) {
        RemotePublisher publisher;
        ASSERT_TRUE(publisher.Start(Share(broker, "1234"), error)) << error;
        publisher.OnRead({runs[run].data(), static_cast<uint32_t>(runs[run].size()), RealtimeNs(),
                          ClockNs(CLOCK_MONOTONIC)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return viewer->link().Stat(kStatRxOk) == 10 * (run + 1); }, kWaitMs))
            << viewer->link().Stat(kStatRxOk);
        publisher.Stop();
    }
    EXPECT_EQ(viewer->link().Stat(kStatBadCk), 0);
    EXPECT_EQ(viewer->link().Stat(kStatRunt), 0);
    EXPECT_EQ(viewer->link().Stat(kStatWrongPkt), 0);
    EXPECT_EQ(viewer->remote().status().restarts, 1u);
    EXPECT_EQ(viewer->remote().status().gaps, 0u);
    EXPECT_FALSE(Says(*viewer, "damaged")) << viewer->statusText();
}

}  // namespace

// The application object has to exist while the tests run, because qWaitFor works by running Qt's
// event loop. InitGoogleTest goes first and removes its own flags from argv before Qt reads the
// rest.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
