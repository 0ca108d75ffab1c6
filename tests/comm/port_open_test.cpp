// A port end to end: a pseudo-terminal mapped to COMn, opened by its COM name, its serial
// source and the link, into a recording sink; and what a failed open tells the user.
#include "comm/port_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "comm/port_advice.h"
#include "tests/comm/link_receiver.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/port_doubles.h"
#include "tests/support/recording_sink.h"
#include "tools/simulate_stream.h"

namespace {

// Feeds the same bytes straight into a second link: what the port path must reproduce.
std::vector<std::string> ReferenceEvents(const std::vector<uint8_t>& bytes) {
    RecordingSink referenceSink;
    DashLink reference(referenceSink);
    reference.RxProcessBytes(static_cast<int>(bytes.size()), bytes.data());
    return referenceSink.Events();
}

class PortTest : public ::testing::Test {
  protected:
    void SetUp() override { home.MapPort(3, pty.path()); }

    // Opens COM3 and starts its reader into `receiver`.
    void Start() {
        port = OpenPort("COM3");
        ASSERT_NE(port.source, nullptr) << DescribeFailure(port);
        SourceEnd error;
        ASSERT_TRUE(port.source->Start(receiver, error));
    }

    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    RecordingSink sink;
    LinkReceiver receiver{sink};
    DashLink& link = receiver.link();
    PortOpening port;
};

TEST_F(PortTest, EveryFrameOfACleanStreamArrives) {
    Start();
    EXPECT_TRUE(port.throughLink);
    EXPECT_EQ(port.device, pty.path());
    const uint64_t frames = 2000;
    const std::vector<uint8_t> bytes = DemoFrames(0, frames);
    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == static_cast<int>(frames); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(link.Stat(kStatRxAttn), static_cast<int>(frames));
    for (int which : {kStatBadCk, kStatRunt, kStatWrongPkt, kStatCommErr}) {
        EXPECT_EQ(link.Stat(which), 0) << which;
    }
    EXPECT_LE(link.Stat(kStatRxLenPk), 1024);
    EXPECT_EQ(sink.Events(), ReferenceEvents(bytes));
    port.source->Stop();
    EXPECT_FALSE(receiver.ended());  // stopped, not ended by itself
}

TEST_F(PortTest, InjectedFaultsCostWhatTheSenderExpects) {
    StreamOptions options;
    options.drop = 0.03;
    options.corrupt = 0.03;
    options.noise = 0.05;
    options.repeat = 0.03;
    options.seed = 11;
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1500; ++i) stream.Next(bytes);
    const StreamTally& t = stream.tally();
    ASSERT_GT(t.dropped * t.corrupted * t.noiseBursts * t.repeated, 0u);

    Start();
    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return link.Stat(kStatRxOk) + link.Stat(kStatBadCk) + link.Stat(kStatWrongPkt) ==
                   static_cast<int>(t.written);
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(link.Stat(kStatRxOk), static_cast<int>(t.expectRxOk));
    EXPECT_EQ(link.Stat(kStatBadCk), static_cast<int>(t.expectBadCk));
    EXPECT_EQ(link.Stat(kStatWrongPkt), static_cast<int>(t.expectWrongSeq));
    EXPECT_EQ(link.Stat(kStatRunt), static_cast<int>(t.expectRunt));
    EXPECT_EQ(link.Stat(kStatRxAttn), static_cast<int>(t.expectRxAttn));
    EXPECT_EQ(sink.Events(), ReferenceEvents(bytes));
}

TEST_F(PortTest, StoppingWhileFramesStreamLeavesOneReaderAtATime) {
    Pty second;
    home.MapPort(2, second.path());
    Start();
    std::atomic<bool> stop{false};
    std::thread writer([&] { pty.Write(DemoFrames(0, 3000), &stop); });
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) >= 300; }));
    port.source->Stop();  // the first stream is still flowing
    PortOpening next = OpenPort("COM2");
    ASSERT_NE(next.source, nullptr);
    SourceEnd error;
    ASSERT_TRUE(next.source->Start(receiver, error));
    stop = true;
    writer.join();

    // From here on only COM2's frames count.
    const int attn = link.Stat(kStatRxAttn);
    const int ok = link.Stat(kStatRxOk);
    ASSERT_TRUE(second.Write(DemoFrames(5000, 200)));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxAttn) == attn + 200; }));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) >= ok + 199; }));
    // Only the first frame of the new port may be refused, as out of sequence.
    EXPECT_LE(link.Stat(kStatRxOk), ok + 200);
    EXPECT_EQ(sink.maxInside(), 1);
}

TEST_F(PortTest, TheSourceEndsByItselfWhenThePeerClosesThePty) {
    Start();
    ASSERT_TRUE(pty.Write(DemoFrames(0, 10)));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 10; }));
    pty.Hangup();
    ASSERT_TRUE(WaitUntil([&] { return receiver.ended(); }));
    EXPECT_EQ(receiver.endError(), EIO);
    port.source->Stop();
}

// Every failed open names the device it led to, the call that failed and its errno, and
// gives the user something to do where there is something.
TEST(PortOpen, AFailedOpenSaysWhatFailedOnWhichDeviceAndWhatToDo) {
    TempConfigHome home;
    const std::string file = home.root() + "/settings.txt";
    std::ofstream(file) << "not a tty";
    home.MapPort(9, home.root() + "/no-such-device");
    home.MapPort(5, file);
    Pty busy;
    home.MapPort(3, busy.path());
    PortOpening holder = OpenPort("COM3");  // another program holds it
    ASSERT_NE(holder.source, nullptr);
    struct Case {
        const char* name;
        std::string device;
        int error;
        std::string problem;
        std::string advice;
    } cases[] = {
        {"COM9", home.root() + "/no-such-device", ENOENT,
         "Could not open " + home.root() + "/no-such-device: No such file or directory.",
         "No such device: plug it in, or choose one with CommPort > Choose Device..."},
        {"COM5", file, ENOTTY, "Could not use " + file + ": Inappropriate ioctl for device.",
         home.root() + "/orvane/ports/COM5 \u2192 " + file +
             " is not a serial device: choose one with CommPort > Choose Device..."},
        {"COM3", busy.path(), EBUSY,
         "Could not claim " + busy.path() + ": Device or resource busy.",
         "Another program has the port open: close it there, then choose the port again."},
        {"/dev/orvane-none", "/dev/orvane-none", ENOENT,
         "Could not open /dev/orvane-none: No such file or directory.",
         "No such device: plug it in, or choose one with CommPort > Choose Device..."},
    };
    for (const Case& c : cases) {
        const PortOpening opening = OpenPort(c.name);
        EXPECT_EQ(opening.source, nullptr) << c.name;
        EXPECT_EQ(opening.device, c.device) << c.name;
        EXPECT_EQ(opening.failure.error, c.error) << c.name;
        EXPECT_EQ(DescribeFailure(opening), c.problem) << c.name;
        EXPECT_EQ(opening.advice, c.advice) << c.name;
    }
    EXPECT_EQ(PortOpenAdvice(EIO, "x"), "");
    // Given back, the port opens again.
    holder.source.reset();
    EXPECT_NE(OpenPort("COM3").source, nullptr);
}

}  // namespace
