// The remote stream end to end through a real broker: orvane-tool publish of a capture seen by
// a remote source gives the events decode gives of the capture itself, and the packet messages
// are decode --csv's rows; record --remote writes the capture back read for read; a broker
// restart mid-stream is a gap the viewer counts and gets over; a wrong password, malformed
// messages, and publishers that stop cleanly or die, as a viewer and its chooser see them.
// What a broker or a publisher can do wrong: an ACL that refuses the reads, two publishers
// under one name, time stamps no clock makes, messages of any size, a chooser flooded with
// retained statuses; and record --remote that never gets in, publish --port whose device goes
// away, a password in the environment.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "comm/remote_directory.h"
#include "comm/remote_publisher.h"
#include "comm/remote_source.h"
#include "platform/capture_file.h"
#include "platform/clock.h"
#include "tests/remote/remote_support.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tests/support/simulated_publisher.h"
#include "tests/tools/tool_run.h"
#include "tools/publish_sources.h"

namespace {

using namespace std::chrono_literals;

// Options for following one robot through the test broker. A URL that fails to parse is reported,
// but the caller still gets its options.
RemoteSourceOptions Viewer(const TestBroker& broker, const std::string& name) {
    RemoteSourceOptions options;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(broker.url(), options.client.broker, error)) << error;
    options.name = name;
    return options;
}

// Subscribed, and waiting for the publisher.
bool Waiting(const RemoteSource& source) { return source.status().state.rfind("no data", 0) == 0; }

// A client of the test's own that records every message of some topics.
class Listener : public MqttHandler {
  public:
    explicit Listener(std::string pattern) : m_pattern(std::move(pattern)) {}
    // Subscribes on each connection, because the pattern has to be registered again when a new
    // session starts.
    void OnConnected(MqttClient& client) override { client.Subscribe(m_pattern); }
    void OnSubscribed(MqttClient&) override { subscribed = true; }
    // Copies the payload by its length, so the test can look at it after the call has returned,
    // whatever bytes it holds.
    void OnMessage(MqttClient&, const MqttMessage& m) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_payloads.emplace_back(reinterpret_cast<const char*>(m.payload), m.size);
    }
    std::vector<std::string> payloads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_payloads;
    }
    // Set on the client's thread and read by the test, hence atomic. It stays true once set, so it
    // tells about the first subscription and not about the present connection.
    std::atomic<bool> subscribed{false};

  private:
    std::string m_pattern;
    std::mutex m_mutex;
    std::vector<std::string> m_payloads;
};

// Publishes test-made payloads from the client's thread.
class Injector : public MqttHandler {
  public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
    };
    void Send(MqttClient& client, std::vector<Message> messages) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = std::move(messages);
        }
        client.Wake();
    }
    void OnWake(MqttClient& client) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Message& m : m_pending) {
            sent += client.Publish(m.topic, m.payload.data(), m.payload.size(), m.retain);
        }
        m_pending.clear();
    }
    std::atomic<int> sent{0};

  private:
    std::mutex m_mutex;
    std::vector<Message> m_pending;
};

MqttClientOptions ClientOf(const TestBroker& broker) {
    MqttClientOptions options;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(broker.url(), options.broker, error)) << error;
    return options;
}

PublisherOptions Share(const TestBroker& broker, const std::string& name) {
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = name;
    return options;
}

std::string Host(const TestBroker& broker) { return "127.0.0.1:" + std::to_string(broker.port()); }

// A reads message of publisher session 77 holding `bytes`.
std::string ReadsPayload(int64_t unixTimeNs, uint64_t sequence, const Bytes& bytes) {
    Bytes message;
    EncodeReadsMessage(unixTimeNs, sequence, 77, bytes.data(), static_cast<uint32_t>(bytes.size()),
                       message);
    return std::string(message.begin(), message.end());
}

TEST(RemoteStream, ThePublishersCaptureDecodesTheSameAtTheViewerAndInItsPacketMessages) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::vector<Read> reads = DamagedReads(160, 3, 0);
    const std::string capture = WriteCapture(TempPath("published.pcap"), reads);
    int rxok = 0;
    const std::string expected = DecodeEvents(capture, rxok);
    // Guards against an empty comparison: a capture with few good packets could pass the checks
    // below without showing much.
    ASSERT_GT(rxok, 300);

    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "t1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    Listener packets("orvane/t1/packets");
    MqttClient listener;
    std::string message;
    ASSERT_TRUE(listener.Start(ClientOf(broker), packets, message)) << message;
    // Both subscriptions must stand before the tool publishes, or its first messages could go by
    // unseen and the exact counts below would not be reached.
    ASSERT_TRUE(WaitUntil([&] { return Waiting(source) && packets.subscribed.load(); }))
        << source.status().state;

    const ToolRun run =
        RunTool("publish --replay '" + capture + "' --speed 4 --name t1 --broker " + broker.url());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The tool's exit says nothing about what has reached the viewer, so the test waits for the
    // viewer's own count of good packets.
    ASSERT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxOk) == rxok; }))
        << viewer.link().Stat(kStatRxOk) << " of " << rxok;
    ASSERT_TRUE(
        WaitUntil([&] { return packets.payloads().size() == static_cast<std::size_t>(rxok); }));
    // Both clients are stopped before the results are compared, so nothing can be added during the
    // checks.
    source.Stop();
    listener.Stop();
    EXPECT_EQ(viewer.Events(), expected);

    const RemoteStatus status = source.status();
    // One message per read, as each of these reads fits into a single message.
    EXPECT_EQ(status.messages, reads.size());
    EXPECT_EQ(status.gaps, 0u);
    EXPECT_EQ(status.malformed, 0u);
    // Every read keeps its recorded time.
    const std::vector<Read> got = viewer.reads();
    ASSERT_EQ(got.size(), reads.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].unixTimeNs, reads[i].unixTimeNs) << i;
        EXPECT_EQ(got[i].bytes, reads[i].bytes) << i;
    }
    // The packet messages hold decode --csv's rows, value for value.
    const std::vector<std::string> rows = Lines(RunTool("decode --csv '" + capture + "'").out);
    // The CSV has its header line on top of one row per good packet.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rxok) + 1);
    const std::vector<std::string> json = packets.payloads();
    for (std::size_t i = 0; i < json.size(); ++i) {
        // Rebuilds the CSV row from the message: each value starts behind a quote and colon and
        // runs to the next comma or brace, with its quotes taken off. {"a":5,"b":"x"} becomes 5,x.
        // This holds as long as no value contains those characters itself.
        std::string row;
        for (std::size_t at = json[i].find("\":"); at != std::string::npos;
             at = json[i].find("\":", at + 1)) {
            const std::size_t start = at + 2;
            std::string value = json[i].substr(start, json[i].find_first_of(",}", start) - start);
            if (value.front() == '"') value = value.substr(1, value.size() - 2);
            row += (row.empty() ? "" : ",") + value;
        }
        // Row 0 is the header, so message i belongs to row i + 1. ASSERT stops at the first
        // difference, since one lost packet would shift all later rows.
        ASSERT_EQ(row, rows[i + 1]) << i;
    }
}

TEST(RemoteStream, RecordRemoteWritesThePublishersCaptureBackReadForRead) {
    // The extra configuration line makes mosquitto refresh its $SYS figures every second instead
    // of at its slower default.
    TestBroker broker({"", "", "", "", "sys_interval 1\n"});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::vector<Read> reads = DamagedReads(120, 2, 0);
    const std::string original = WriteCapture(TempPath("original.pcap"), reads);
    const std::string copy = TempPath("copy.pcap");
    const pid_t recorder = SpawnTool({"record", "--remote", broker.url() + "/r7", "--out", copy},
                                     TempPath("record.log"));
    // The recorder is a process of its own, so the test looks at the broker to learn that it has
    // subscribed. Publishing earlier would lose the first reads.
    ASSERT_TRUE(WaitForSubscriptions(broker.url(), 2));
    const ToolRun run =
        RunTool("publish --replay '" + original + "' --speed 8 --name r7 --broker " + broker.url());
    ASSERT_EQ(run.status, 0) << run.err;
    // Once the publisher is gone (its retained status says so) every read has been delivered.
    Listener status("orvane/r7/status");
    MqttClient client;
    std::string error;
    ASSERT_TRUE(client.Start(ClientOf(broker), status, error)) << error;
    // Only the last payload counts: the listener may also see earlier statuses if it subscribes
    // before the final one is sent.
    ASSERT_TRUE(WaitUntil([&] {
        const auto p = status.payloads();
        return !p.empty() && p.back() == "offline";
    }));
    // The recorder has to end by itself with status 0 before its file is opened, so that
    // everything it wrote is there. Its log explains a failure.
    EXPECT_EQ(WaitTool(recorder, SIGTERM), 0) << ReadFile(TempPath("record.log"));

    CaptureReader reader;
    ASSERT_TRUE(reader.Open(copy)) << reader.message();
    CaptureRecord record;
    // Declared outside the loop because the count is checked afterwards: the ASSERT in the loop
    // catches a copy with too many reads, the last line one with too few.
    std::size_t i = 0;
    for (; reader.Read(record) == CaptureReader::kRecord; ++i) {
        ASSERT_LT(i, reads.size());
        EXPECT_EQ(record.unixTimeNs, reads[i].unixTimeNs) << i;
        EXPECT_EQ(Bytes(record.bytes, record.bytes + record.count), reads[i].bytes) << i;
    }
    EXPECT_EQ(i, reads.size());
}

TEST(RemoteStream, AReadTooLongForOneMessageGoesInPiecesAndAnEmptyOneAsItIs) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "big"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    ASSERT_TRUE(WaitUntil([&] { return Waiting(source); })) << source.status().state;
    RemotePublisher publisher;
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = "big";
    std::string message;
    ASSERT_TRUE(publisher.Start(std::move(options), message)) << message;
    // 5000 bytes over the limit, so it needs two messages: a full one and one of 5000 bytes.
    Bytes big(kMaxReadBytes + 5000);
    // 251 is prime, so the pattern does not line up with sizes that are powers of two, and a piece
    // cut at the wrong place would not match.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
    // The test does not wait for the publisher to connect, so reads handed over before that must
    // be kept and sent later.
    publisher.OnRead({big.data(), static_cast<uint32_t>(big.size()), 7, 8});
    // A null pointer is allowed with a count of zero. The read still becomes a message, because
    // its time is information too.
    publisher.OnRead({nullptr, 0, 9, 10});
    // Two pieces of the long read and the empty one.
    ASSERT_TRUE(WaitUntil([&] { return viewer.reads().size() == 3; }));
    publisher.Stop();
    const std::vector<Read> got = viewer.reads();
    EXPECT_EQ(got[0].bytes, Bytes(big.begin(), big.begin() + kMaxReadBytes));
    EXPECT_EQ(got[1].bytes, Bytes(big.begin() + kMaxReadBytes, big.end()));
    // The second piece carries the time of the whole read, so a viewer does not take it for a
    // later one.
    EXPECT_EQ(got[1].unixTimeNs, 7);
    EXPECT_TRUE(got[2].bytes.empty());
    EXPECT_EQ(got[2].unixTimeNs, 9);
    // Cutting a read into pieces must not look like a jump in the sequence.
    EXPECT_EQ(source.status().gaps, 0u);
    source.Stop();
}

TEST(RemoteStream, APortIsPublishedThroughTheSerialSource) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // A pseudo-terminal stands in for the serial port: the tool opens its path, and the test
    // writes into the other end.
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "port1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    const pid_t publisher =
        SpawnTool({"publish", "--port", pty.path(), "--name", "port1", "--broker", broker.url()},
                  TempPath("port1.log"));
    // Its first status says it is there, with the port open and quiet.
    ASSERT_TRUE(WaitUntil([&] { return source.status().publisherState == "no data"; }))
        << ReadFile(TempPath("port1.log"));
    // Written only after the status has shown the port open, so that the tool is there to read the
    // first frame.
    ASSERT_TRUE(pty.Write(DemoFrames(0, 200)));
    EXPECT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxAttn) == 200; }))
        << viewer.link().Stat(kStatRxAttn);
    // No checksum errors and no runts: all 200 frames came through whole, however the serial reads
    // cut them up.
    EXPECT_EQ(viewer.link().Stat(kStatBadCk) + viewer.link().Stat(kStatRunt), 0);
    EXPECT_EQ(WaitTool(publisher, SIGTERM), 0) << ReadFile(TempPath("port1.log"));
    source.Stop();
}

TEST(RemoteStream, ABrokerRestartMidStreamIsAGapTheViewerCountsAndGetsOver) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "live"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    RemotePublisher publisher;
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = "live";
    std::string message;
    ASSERT_TRUE(publisher.Start(std::move(options), message)) << message;
    SimulatedSource line;
    // Hands each read of the simulated line straight to the publisher, within the source's own
    // call. The end of the source needs no action here, as the test stops the publisher itself.
    struct Forward : ReadReceiver {
        RemotePublisher* publisher;
        void OnRead(const SourceRead& read) override { publisher->OnRead(read); }
        void OnSourceEnded(const SourceEnd&) override {}
    } forward;
    // Set before the line starts, because the first read may arrive at once and would go through
    // an unset pointer.
    forward.publisher = &publisher;
    ASSERT_TRUE(line.Start(forward, error)) << error.what;
    // The stream has to be running properly before the broker goes away, or there would be no
    // sequence for the gap to interrupt.
    ASSERT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxOk) > 40; }))
        << source.status().state;
    EXPECT_EQ(source.status().state, "receiving");

    broker.Stop();
    EXPECT_TRUE(WaitUntil([&] { return source.status().state.rfind("reconnecting", 0) == 0; }))
        << source.status().state;
    // The publisher holds a couple of seconds for the broker's return, then drops.
    ASSERT_TRUE(WaitUntil([&] { return publisher.stats().dropped > 0; }));
    // Taken while the broker is down, so any increase beyond it must have come over the new
    // connection.
    const int32_t okBefore = viewer.link().Stat(kStatRxOk);
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // The longer limit leaves room for both sides to sit out their reconnect delays.
    EXPECT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxOk) > okBefore + 40; }, 30s))
        << source.status().state;
    // Stopped from the front to the back: first no new reads, then the publisher, and the viewer
    // last, after its status has been copied, since Stop changes the state it reports.
    line.Stop();
    publisher.Stop();
    const RemoteStatus status = source.status();
    source.Stop();
    EXPECT_GE(status.gaps, 1u);
    // Dropped messages have used up their sequence numbers, so the viewer sees them as skipped. If
    // 100 to 149 were dropped, it gets 150 after 99 and counts one gap and 50 lost. Messages lost
    // on the way can only add to that.
    EXPECT_GE(status.lost, publisher.stats().dropped);
    // The viewer's framer met the missing bytes as on a noisy line: a sequence break at least.
    EXPECT_GE(viewer.link().Stat(kStatWrongPkt) + viewer.link().Stat(kStatBadCk) +
                  viewer.link().Stat(kStatRunt),
              1);
}

TEST(RemoteStream, AWrongPasswordIsRefusedPlainlyAndNothingIsDelivered) {
    TestBroker broker({"viewer", "right", "", "", ""});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSourceOptions options = Viewer(broker, "1234");
    options.client.broker.user = "viewer";
    options.client.password = Secret("wrong");
    RemoteSource source(options);
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    // The refusal has to show as its own state, apart from the one for a broker that cannot be
    // reached.
    EXPECT_TRUE(WaitUntil([&] { return source.status().state == "refused: not authorised"; }))
        << source.status().state;
    source.Stop();
    EXPECT_TRUE(viewer.reads().empty());
    // Stop replaces the refusal, so the old reason does not linger in the status.
    EXPECT_EQ(source.status().state, "stopped");
}

TEST(RemoteStream, MalformedMessagesAreCountedAndDroppedAndTheGoodOnesStillArrive) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "m1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    ASSERT_TRUE(WaitUntil([&] { return Waiting(source); })) << source.status().state;

    Bytes good;
    const Bytes frame = {0xFF, 0xFF, 1, 2, 3};
    EncodeReadsMessage(1700000000000000000, 9, 1, frame.data(), 5, good);
    Bytes newer = good;
    newer[0] = 3;
    const std::string reads = "orvane/m1/reads";
    std::vector<Injector::Message> messages = {
        {reads, ""},
        {reads, std::string(reinterpret_cast<const char*>(good.data()), 19)},
        {reads, std::string(reinterpret_cast<const char*>(newer.data()), newer.size())},
        {reads, std::string(kReadsHeaderSize + kMaxReadBytes + 1, '\x01')},
        {reads, std::string(reinterpret_cast<const char*>(good.data()), good.size())},
        {"orvane/m1/status", "{\"state\":"},
        {"orvane/m1/status", "{\"state\":\"receiving\"}"},
    };
    Injector injector;
    MqttClient client;
    std::string message;
    ASSERT_TRUE(client.Start(ClientOf(broker), injector, message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return client.status().state == MqttState::kConnected; }));
    injector.Send(client, messages);
    ASSERT_TRUE(WaitUntil([&] { return source.status().malformed == 5; }))
        << source.status().malformed;
    ASSERT_TRUE(WaitUntil([&] { return source.status().publisherState == "receiving"; }));
    const RemoteStatus status = source.status();
    EXPECT_EQ(status.messages, 1u);
    const std::vector<Read> got = viewer.reads();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, frame);
    EXPECT_EQ(got[0].unixTimeNs, 1700000000000000000);
    source.Stop();
}

TEST(RemoteStream, TheChooserListsEveryRobotAndSeesOneStopAndOneDie) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const pid_t first = SpawnTool(
        {"publish", "--simulate", "--name", "r1", "--broker", broker.url()}, TempPath("r1.log"));
    const pid_t second = SpawnTool(
        {"publish", "--simulate", "--name", "r2", "--broker", broker.url()}, TempPath("r2.log"));
    ViewerReceiver viewer;
    // Follows r1 only, yet its status lists every robot whose status it sees, and that list is
    // what a chooser shows.
    RemoteSource source(Viewer(broker, "r1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    // Writes the list as one text, with + for online and - for offline, such as "r1+ r2- ". One
    // comparison then checks names, order and presence together.
    const auto names = [&] {
        std::string text;
        for (const RemoteName& n : source.status().names) {
            text += n.name + (n.online ? "+ " : "- ");
        }
        return text;
    };
    EXPECT_TRUE(WaitUntil([&] { return names() == "r1+ r2+ "; })) << names();
    EXPECT_TRUE(WaitUntil([&] { return source.status().state == "receiving"; }))
        << source.status().state;
    EXPECT_TRUE(WaitUntil([&] { return source.status().publisherState == "receiving"; }));
    // One copy for both checks, so the delay belongs to the same moment as the flag that says
    // there is one.
    const RemoteStatus live = source.status();
    // The delay means something only when this is set, so the test stops here without it.
    ASSERT_TRUE(live.hasDelay);
    EXPECT_LT(live.delayNs, 2000000000) << DelayText(live.delayNs);

    // A killed publisher says nothing: the broker publishes its will.
    EXPECT_EQ(WaitTool(second, SIGKILL), -1);
    // The longer limit is for the broker, which has to notice the lost connection before it sends
    // the will.
    EXPECT_TRUE(WaitUntil([&] { return names() == "r1+ r2- "; }, 30s)) << names();
    // One that is stopped says goodbye itself.
    EXPECT_EQ(WaitTool(first, SIGTERM), 0) << ReadFile(TempPath("r1.log"));
    EXPECT_TRUE(WaitUntil([&] { return names() == "r1- r2- "; })) << names();
    // The state names the reason for the silence, so a viewer can tell a publisher that has gone
    // from one with nothing to send.
    EXPECT_EQ(source.status().state, "no data: publisher offline");
    // A publisher that stops in good order leaves no hole in the sequence.
    EXPECT_EQ(source.status().gaps, 0u);
    source.Stop();
}

TEST(RemoteStream, TheReadmesPythonSubscriberPrintsEveryReadsTimeAndLength) {
    // The example as the README shows it, run with Debian's python3 and paho-mqtt.
    const std::string readme = ReadFile(ORVANE_README);
    const std::size_t start = readme.find("```python\n");
    ASSERT_NE(start, std::string::npos);
    // 10 is the length of the opening fence with its newline, so the script starts on the line
    // after it and ends before the closing fence.
    const std::size_t end = readme.find("```\n", start + 10);
    const std::string script = TempPath("reads.py");
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(script) << readme.substr(start + 10, end - start - 10);
    TestBroker broker({"", "", "", "", "sys_interval 1\n"});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::string out = TempPath("reads.out");
    const pid_t python = SpawnProgram(
        {"/usr/bin/python3", script, "127.0.0.1", std::to_string(broker.port()), "py"}, out);
    // The script is a separate process, and a read published before it has subscribed would be
    // missing from its output.
    ASSERT_TRUE(WaitForSubscriptions(broker.url(), 1)) << ReadFile(out);
    const std::vector<Read> reads = DamagedReads(20, 2, 0);
    const ToolRun run = RunTool("publish --replay '" + WriteCapture(TempPath("py.pcap"), reads) +
                                "' --speed 8 --name py --broker " + broker.url());
    ASSERT_EQ(run.status, 0) << run.err;
    // Waits for one line per read, because the last messages may still be on their way when the
    // publisher has exited.
    EXPECT_TRUE(WaitUntil([&] { return Lines(ReadFile(out)).size() == reads.size(); }))
        << ReadFile(out);
    // The exit status is not checked: the signal simply ends the script, and only its output
    // matters.
    WaitTool(python, SIGTERM);
    const std::vector<std::string> lines = Lines(ReadFile(out));
    ASSERT_EQ(lines.size(), reads.size());
    // The first read falls on a whole second and prints without a fraction. The second is 25 ms
    // later and prints six digits, which shows that the script keeps the part below a second.
    EXPECT_EQ(lines[0],
              "2023-11-14T22:13:20+00:00 #1: " + std::to_string(reads[0].bytes.size()) + " bytes");
    EXPECT_EQ(lines[1], "2023-11-14T22:13:20.025000+00:00 #2: " +
                            std::to_string(reads[1].bytes.size()) + " bytes");
}

TEST(RemoteStream, ABrokerThatRefusesTheReadsIsNamedByThePublisherAndSeenByTheViewer) {
    const std::string acl = TempPath("refusing.acl");
    std::ofstream(acl) << "topic readwrite orvane/+/status\n"
                          "topic readwrite orvane/+/packets\n"
                          "topic read orvane/+/reads\n";
    TestBroker broker({"", "", "", "", "acl_file " + acl + "\n"});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "acl1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    SimulatedPublisher line;
    std::string message;
    ASSERT_TRUE(line.Start(Share(broker, "acl1"), message)) << message;
    EXPECT_TRUE(WaitUntil([&] { return line.publisher.stats().refusal != ""; })) << broker.Log();
    EXPECT_EQ(line.publisher.stats().refusal, "orvane/acl1/reads: not authorised");
    // Its statuses come, and count reads that never do.
    EXPECT_TRUE(WaitUntil([&] { return source.status().state == kReadsRefusedState; }))
        << source.status().state;
    EXPECT_TRUE(viewer.reads().empty());
    line.Stop();
    source.Stop();

    const ToolRun run =
        RunTool("publish --simulate --name acl2 --duration 30 --broker " + broker.url());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvane-tool publish: the broker at " + Host(broker) +
                           " refuses orvane/acl2/reads: not authorised\n");
}

TEST(RemoteStream, TwoPublishersUnderOneNameAreAClashThatTheViewerAndTheLaterOneTell) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "c1"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    SimulatedPublisher first;
    std::string message;
    ASSERT_TRUE(first.Start(Share(broker, "c1"), message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return source.status().state == "receiving"; }))
        << source.status().state;
    SimulatedPublisher second;
    ASSERT_TRUE(second.Start(Share(broker, "c1"), message)) << message;
    EXPECT_TRUE(WaitUntil([&] { return second.publisher.stats().clash == NameClash::kEarlier; }));
    EXPECT_TRUE(WaitUntil([&] { return first.publisher.stats().clash == NameClash::kLater; }));
    EXPECT_TRUE(WaitUntil([&] {
        return source.status().state == "name clash: two publishers send as c1";
    })) << source.status().state;
    EXPECT_EQ(source.status().clashes, 1u);
    second.Stop();

    // The tool is the later one: it says so and ends.
    const ToolRun run =
        RunTool("publish --simulate --name c1 --duration 30 --broker " + broker.url());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvane-tool publish: another publisher already sends as c1 on " +
                           Host(broker) + "; give this one another --name\n");
    first.Stop();
    source.Stop();
}

TEST(RemoteStream, TimeStampsNoClockCouldMakeAreCountedAndTheCaptureHoldsTheirArrival) {
    TestBroker broker({"", "", "", "", "sys_interval 1\n"});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::string copy = TempPath("stamps.pcap");
    const pid_t recorder = SpawnTool({"record", "--remote", broker.url() + "/s1", "--out", copy,
                                      "--count", "4", "--duration", "30"},
                                     TempPath("stamps.log"));
    ASSERT_TRUE(WaitForSubscriptions(broker.url(), 2));
    const int64_t now = RealtimeNs();
    const int64_t century = int64_t{100} * 365 * 86400 * 1000000000;
    const std::string reads = "orvane/s1/reads";
    Injector injector;
    MqttClient client;
    std::string message;
    ASSERT_TRUE(client.Start(ClientOf(broker), injector, message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return client.status().state == MqttState::kConnected; }));
    injector.Send(client, {{reads, ReadsPayload(now, 1, Frame(MakePacket(1)))},
                           {reads, ReadsPayload(now + century, 2, Frame(MakePacket(2)))},
                           {reads, ReadsPayload(-1, 3, Frame(MakePacket(3)))},
                           {reads, ReadsPayload(now + 75000000, 4, Frame(MakePacket(4)))}});
    EXPECT_EQ(WaitTool(recorder), 0) << ReadFile(TempPath("stamps.log"));
    EXPECT_EQ(ReadFile(TempPath("stamps.log")),
              "orvane-tool record: warning: 2 reads came with a time no clock could have made "
              "and have the time they arrived\n");
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(copy)) << reader.message();
    CaptureRecord record;
    std::vector<int64_t> times;
    while (reader.Read(record) == CaptureReader::kRecord) times.push_back(record.unixTimeNs);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], now);
    EXPECT_EQ(times[3], now + 75000000);
    for (int64_t t : {times[1], times[2]}) {
        EXPECT_GE(t, now);
        EXPECT_LT(t, now + 60000000000) << t - now;
    }
    EXPECT_EQ(RunTool("decode --csv '" + copy + "' >/dev/null").status, 0);
}

TEST(RemoteStream, RecordRemoteThatNeverGetsInSaysWhyAndLeavesNoCapture) {
    TestBroker locked({"viewer", "right", "", "", ""});
    ASSERT_TRUE(locked.Start()) << locked.Log();
    const int nobody = FreeLocalPort();
    const struct {
        std::string url;
        std::string duration;
        std::string err;
    } cases[] = {
        {"mqtt://viewer@" + Host(locked) + "/r1", "30",
         "orvane-tool record: never reached the broker at " + Host(locked) +
             ": refused: not authorised\n"},
        {"mqtt://127.0.0.1:" + std::to_string(nobody) + "/r1", "2",
         "orvane-tool record: never reached the broker at 127.0.0.1:" + std::to_string(nobody) +
             ": reconnecting: connection refused\n"},
    };
    for (const auto& c : cases) {
        const std::string capture = TempPath("never.pcap");
        const std::string log = TempPath("never.log");
        const pid_t recorder =
            SpawnTool({"record", "--remote", c.url, "--out", capture, "--duration", c.duration},
                      log, {"ORVANE_MQTT_PASSWORD=wrong"});
        EXPECT_EQ(WaitTool(recorder), 2) << c.url;
        EXPECT_EQ(ReadFile(log), c.err);
        EXPECT_NE(::access(capture.c_str(), F_OK), 0) << c.url;
    }
}

TEST(RemoteStream, ThePasswordOfTheEnvironmentLeavesItBeforeAnythingCanReadIt) {
    TestBroker locked({"robot", "hunter2", "", "", ""});
    ASSERT_TRUE(locked.Start()) << locked.Log();
    ViewerReceiver viewer;
    RemoteSourceOptions options = Viewer(locked, "pw");
    options.client.broker.user = "robot";
    options.client.password = Secret("hunter2");
    RemoteSource source(options);
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    const std::string log = TempPath("pw.log");
    const pid_t publisher = SpawnTool(
        {"publish", "--simulate", "--name", "pw", "--broker", "mqtt://robot@" + Host(locked)}, log,
        {"ORVANE_MQTT_PASSWORD=hunter2"});
    // It logged in with it.
    ASSERT_TRUE(WaitUntil([&] { return source.status().state == "receiving"; }))
        << source.status().state << ReadFile(log);
    const std::string environment = ReadFile("/proc/" + std::to_string(publisher) + "/environ");
    EXPECT_NE(environment.find("PATH="), std::string::npos);
    EXPECT_EQ(environment.find("ORVANE_MQTT_PASSWORD"), std::string::npos);
    EXPECT_EQ(environment.find("hunter2"), std::string::npos);
    EXPECT_EQ(WaitTool(publisher, SIGTERM), 0) << ReadFile(log);
    source.Stop();
}

TEST(RemoteStream, AViewersMemoryStaysBoundedWhateverAPublisherSends) {
    TestBroker broker({"", "", "", "", "sys_interval 1\n"});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // The viewer in this process: the broker never sends it the message too large to be one.
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "m2"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    ASSERT_TRUE(WaitUntil([&] { return Waiting(source); })) << source.status().state;
    const Bytes frame = Frame(MakePacket(1));
    ASSERT_TRUE(PublishRaw(broker.port(), "orvane/m2/reads",
                           ReadsPayload(1, 1, Bytes(kMaxReadBytes + 100000, 0x55))));
    ASSERT_TRUE(PublishRaw(broker.port(), "orvane/m2/reads", ReadsPayload(2, 2, frame)));
    ASSERT_TRUE(WaitUntil([&] { return source.status().messages == 1; }));
    EXPECT_EQ(source.status().malformed, 0u);
    source.Stop();

    // record --remote's most memory at once, with and without 24 MB on the way.
    long peakKb[2] = {};
    for (int big = 0; big < 2; ++big) {
        const std::string name = "huge" + std::to_string(big);
        const pid_t recorder =
            SpawnTool({"record", "--remote", broker.url() + "/" + name, "--out",
                       TempPath(name + ".pcap"), "--count", "1", "--duration", "30"},
                      TempPath(name + ".log"));
        ASSERT_TRUE(WaitForSubscriptions(broker.url(), 2));
        const std::string reads = "orvane/" + name + "/reads";
        if (big == 1) {
            ASSERT_TRUE(PublishRaw(broker.port(), reads,
                                   ReadsPayload(1, 1, Bytes(std::size_t{24} << 20, 0x55))));
        }
        ASSERT_TRUE(PublishRaw(broker.port(), reads, ReadsPayload(2, 2, frame)));
        EXPECT_EQ(WaitTool(recorder, 0, &peakKb[big]), 0) << ReadFile(TempPath(name + ".log"));
    }
    EXPECT_LT(peakKb[1] - peakKb[0], 8 * 1024) << peakKb[0] << " KB, then " << peakKb[1] << " KB";
}

TEST(RemoteStream, TheChooserKeepsALiveRobotAndTheTypedNameBehindAFloodOfRetainedStatuses) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    std::vector<Injector::Message> flood;
    for (std::size_t i = 0; i < RemoteNameList::kMaxNames + 200; ++i) {
        flood.push_back(
            {"orvane/spoof-" + std::to_string(i) + "/status", "{\"state\":\"receiving\"}", true});
    }
    flood.push_back({"orvane/typed/status", "offline", true});
    Injector injector;
    MqttClient client;
    std::string message;
    ASSERT_TRUE(client.Start(ClientOf(broker), injector, message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return client.status().state == MqttState::kConnected; }));
    const int count = static_cast<int>(flood.size());
    injector.Send(client, std::move(flood));
    ASSERT_TRUE(WaitUntil([&] { return injector.sent.load() == count; }));
    // Every retained status is the broker's before the robot comes.
    Listener last("orvane/typed/status");
    MqttClient listener;
    ASSERT_TRUE(listener.Start(ClientOf(broker), last, message)) << message;
    ASSERT_TRUE(WaitUntil([&] { return last.payloads().size() == 1; }));
    SimulatedPublisher live;
    ASSERT_TRUE(live.Start(Share(broker, "live"), message)) << message;

    RemoteDirectory directory;
    directory.Keep("typed");
    ASSERT_TRUE(directory.Start(ClientOf(broker), nullptr, message)) << message;
    const auto listed = [&](const std::string& name) {
        for (const RemoteName& n : directory.listing().names) {
            if (n.name == name) return n.online ? "online" : "offline";
        }
        return "missing";
    };
    EXPECT_TRUE(WaitUntil([&] { return std::string(listed("live")) == "online"; }))
        << listed("live");
    EXPECT_EQ(std::string(listed("typed")), "offline");
    const RemoteDirectory::Listing listing = directory.listing();
    EXPECT_TRUE(listing.cut);
    EXPECT_EQ(listing.names.size(), RemoteNameList::kMaxNames);
    directory.Stop();
    live.Stop();
}

TEST(RemoteStream, PublishReopensAPortWhoseDeviceWentAwayAndWithOnceEndsThere) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    TempConfigHome home;
    auto device = std::make_unique<Pty>();
    home.MapPort(3, device->path());
    ViewerReceiver viewer;
    RemoteSource source(Viewer(broker, "p3"));
    SourceEnd error;
    ASSERT_TRUE(source.Start(viewer, error)) << error.what;
    const std::string log = TempPath("p3.log");
    const pid_t publisher =
        SpawnTool({"publish", "--port", "COM3", "--name", "p3", "--broker", broker.url()}, log);
    ASSERT_TRUE(WaitUntil([&] { return source.status().publisherState == "no data"; }))
        << ReadFile(log);
    ASSERT_TRUE(device->Write(DemoFrames(0, 100)));
    ASSERT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxAttn) == 100; }));

    // The USB cable is pulled, and put back in: the port leads to another device.
    device->Hangup();
    EXPECT_TRUE(WaitUntil([&] {
        return source.status().publisherState == "device lost, reconnecting";
    })) << source.status().publisherState
        << ReadFile(log);
    device = std::make_unique<Pty>();
    home.MapPort(3, device->path());
    ASSERT_TRUE(WaitUntil([&] { return source.status().publisherState == "no data"; }))
        << source.status().publisherState << ReadFile(log);
    ASSERT_TRUE(device->Write(DemoFrames(100, 100)));
    EXPECT_TRUE(WaitUntil([&] { return viewer.link().Stat(kStatRxAttn) == 200; }))
        << viewer.link().Stat(kStatRxAttn);
    EXPECT_EQ(WaitTool(publisher, SIGTERM), 0) << ReadFile(log);
    EXPECT_EQ(ReadFile(log),
              "orvane-tool publish: warning: COM3: the device hung up; waiting for it to come "
              "back\n");

    // The first publisher's last word is that it is offline: only the next one's "no data"
    // says the new one has the port open.
    ASSERT_TRUE(WaitUntil([&] { return source.status().state == "no data: publisher offline"; }))
        << source.status().state;
    const pid_t once = SpawnTool(
        {"publish", "--port", "COM3", "--once", "--name", "p3", "--broker", broker.url()}, log);
    ASSERT_TRUE(WaitUntil([&] {
        const RemoteStatus status = source.status();
        return status.state != "no data: publisher offline" && status.publisherState == "no data";
    })) << source.status().state
        << ReadFile(log);
    device->Hangup();
    EXPECT_EQ(WaitTool(once), 2);
    EXPECT_EQ(ReadFile(log), "orvane-tool publish: the device hung up\n");
    source.Stop();
}

}  // namespace
