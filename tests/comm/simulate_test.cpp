// The simulator's frame stream and its pseudo-terminal output with a COMn port link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/dash_link.h"
#include "link/voltage_text.h"
#include "platform/capture_file.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tests/support/recording_sink.h"
#include "tests/support/tool_process.h"
#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"

namespace {

// Next appends to the vector, so the result is the whole stream in order. With drop or noise set,
// its length is not simply the number of frames times the size of one.
std::vector<uint8_t> Generate(const StreamOptions& options, int frames) {
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) stream.Next(bytes);
    return bytes;
}

std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // missing link, or a path that is not a link, gives an empty string.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST(FrameStream, DemoFramesAreValidConsecutiveAndFramable) {
    FrameStream stream(StreamOptions{});
    uint8_t packet[kPacketSize];
    // 20000 frames take the one-byte sequence number round more than 78 times, so its wrap from
    // 255 to 0 is covered.
    for (uint64_t i = 0; i < 20000; ++i) {
        stream.DemoPacket(i, packet);
        // Both start at 1 so that a CheckCrc that wrote nothing would fail the test. A good packet
        // leaves 0 in both, and the OR is 0 only then.
        uint8_t low = 1, high = 1;
        CheckCrc(packet, kPacketSize, low, high);
        ASSERT_EQ(low | high, 0) << i;
        ASSERT_EQ(packet[kSequence], i & 0xFF);
        ASSERT_TRUE(PayloadIsFramable(packet)) << i;
        ASSERT_EQ(TeamNumber(packet), 1234);
        ASSERT_EQ(Channel(packet), 7);
        ASSERT_EQ(packet[kStatusBits] & 0x44, 0x44);  // Valid Rx, Basic Run
    }
}

TEST(FrameStream, TheSameSeedGivesTheSameStreamAndCorruptionStaysFramable) {
    StreamOptions options;
    // Corruption at 1 spoils each frame that is written, while noise and drop vary the stream
    // around them. The receiver should then accept nothing at all.
    options.corrupt = 1;
    options.noise = 0.5;
    options.drop = 0.1;
    options.seed = 42;
    const std::vector<uint8_t> a = Generate(options, 3000);
    EXPECT_EQ(a, Generate(options, 3000));
    options.seed = 43;
    EXPECT_NE(a, Generate(options, 3000));

    // Every corrupted frame still reaches acceptance whole, and fails only its CRC.
    RecordingSink sink;
    DashLink link(sink);
    link.Init();
    link.RxProcessBytes(static_cast<int>(a.size()), a.data());
    // Back to the seed that made the bytes in a. Generate keeps its stream to itself, so the same
    // run is repeated here for its tally, and the bytes are thrown away.
    options.seed = 42;
    FrameStream stream(options);
    std::vector<uint8_t> ignored;
    for (int i = 0; i < 3000; ++i) stream.Next(ignored);
    // The count is compared with the frames written, not with the 3000 asked for, because dropped
    // frames never reach the receiver.
    EXPECT_EQ(link.Stat(kStatBadCk), static_cast<int>(stream.tally().written));
    EXPECT_EQ(link.Stat(kStatRxOk), 0);
    // Each burst of noise is counted as one runt, apart from the frames, and adds nothing to the
    // bad CRC count.
    EXPECT_EQ(link.Stat(kStatRunt), static_cast<int>(stream.tally().noiseBursts));
}

TEST(FrameStream, ABatterySagsInAStraightLineAndTheRestOfTheDemoStays) {
    StreamOptions sag;
    sag.batterySag = true;
    sag.batteryFrom = 12.4;
    sag.batteryTo = 10.2;
    sag.batteryOverSeconds = 60;
    sag.drop = 0.02;
    sag.corrupt = 0.02;
    FrameStream sagging(sag);
    FrameStream demo(StreamOptions{});
    // 70 seconds of frames for a sag of 60: the last ten seconds check that the voltage stays at
    // its end value.
    const auto frames = static_cast<uint64_t>(70 * sag.frameRate);
    // 1000 tenths is far above any voltage of this run, so the first frame passes the check that
    // the reading doesn't rise.
    int previous = 1000;
    uint8_t p[kPacketSize], q[kPacketSize];
    for (uint64_t i = 0; i < frames; ++i) {
        sagging.DemoPacket(i, p);
        demo.DemoPacket(i, q);
        const int tenths = VoltageTenths(p[kBattery]);
        const double seconds = static_cast<double>(i) / sag.frameRate;
        // The expected line drops 2.2 V in 60 seconds: at 30 seconds it is at 12.4 - 1.1 = 11.3 V.
        // The min holds it at 10.2 V after the end.
        const double volts = 12.4 - 2.2 * std::min(1.0, seconds / 60);
        // The reading is in whole tenths, so rounding alone may put it 0.05 V off the line; the
        // last 0.001 is room for floating point error.
        ASSERT_NEAR(tenths / 10.0, volts, 0.051) << i;
        ASSERT_LE(tenths, previous) << i;
        previous = tenths;
        uint8_t low = 1, high = 1;
        CheckCrc(p, kPacketSize, low, high);
        ASSERT_EQ(low | high, 0) << i;
        ASSERT_TRUE(PayloadIsFramable(p)) << i;
        // Only the battery and the CRC differ from the demo.
        for (int b : {int(kBattery), int(kCrcLow), int(kCrcHigh)}) p[b] = q[b] = 0;
        ASSERT_EQ(std::memcmp(p, q, kPacketSize), 0) << i;
    }
    EXPECT_EQ(previous, 102);

    // The tally still tells what a receiver counts.
    std::vector<uint8_t> bytes;
    // The tally covers what Next writes. The DemoPacket calls above don't add to it, or the
    // comparison below would fail.
    for (uint64_t i = 0; i < frames; ++i) sagging.Next(bytes);
    RecordingSink sink;
    DashLink link(sink);
    link.RxProcessBytes(static_cast<int>(bytes.size()), bytes.data());
    // A dropped frame costs more than itself: the next good frame then has an unexpected number
    // and is refused too. The stream therefore has to follow the receiver's expected number to
    // foretell these three counts.
    EXPECT_EQ(link.Stat(kStatRxOk), static_cast<int>(sagging.tally().expectRxOk));
    EXPECT_EQ(link.Stat(kStatBadCk), static_cast<int>(sagging.tally().expectBadCk));
    EXPECT_EQ(link.Stat(kStatWrongPkt), static_cast<int>(sagging.tally().expectWrongSeq));
    // The read-out's extremes are reachable and 255 never is.
    EXPECT_EQ(VoltageTenths(BatteryRawForVolts(0.4)), 4);
    EXPECT_EQ(VoltageTenths(BatteryRawForVolts(16.0)), 160);
    EXPECT_EQ(BatteryRawForVolts(16.1), 254);
}

TEST(Simulate, EndsRightAfterItsLastFrame) {
    // One frame in 1000 s: the run must not wait out the period after the only frame. The
    // bound only keeps a wrong run from hanging the suite.
    const std::string out = ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + ".one";
    // A rate of 0.001 makes the period 1000 seconds. If the tool waited it out, timeout would end
    // it after 60 and return a status other than zero.
    const std::string command = "timeout 60 '" + std::string(ORVANE_TOOL) +
                                "' simulate --count 1 --rate 0.001 --out '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The size of exactly one frame as written to the output, so neither a missing frame nor an
    // extra one gets through.
    EXPECT_EQ(std::filesystem::file_size(out), 26u);
    std::filesystem::remove(out);
}

TEST(PtyOutput, PublishesAPortLinkAndRemovesItAtTheEnd) {
    TempConfigHome home;
    // Removes the whole folder tree, so that PublishAs has to create it, with access for the owner
    // alone as checked below.
    std::filesystem::remove_all(home.root() + "/orvane");
    const std::string link = home.root() + "/orvane/ports/COM4";
    std::string slave;
    {
        // The inner block ends the life of the output, and its destructor is what removes the
        // link.
        PtyOutput pty;
        ASSERT_GE(pty.Open(), 0);
        ASSERT_TRUE(pty.PublishAs("COM4"));
        slave = pty.slavePath();
        EXPECT_EQ(LinkTarget(link), slave);
        struct stat st;
        ASSERT_EQ(::stat((home.root() + "/orvane/ports").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    struct stat st;
    // lstat looks at the link itself. stat would follow it and fail on a link left behind to a pty
    // that is gone, so the test would pass wrongly.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(PtyOutput, ALinkToADeviceInUseIsTakenOverOnlyByForce) {
    TempConfigHome home;
    const std::string link = home.root() + "/orvane/ports/COM1";
    // Lives until the end of the test, so its device stays in use during both attempts below and
    // its own clean-up comes after the last check.
    PtyOutput first;
    ASSERT_GE(first.Open(), 0);
    ASSERT_TRUE(first.PublishAs("COM1"));
    {
        PtyOutput second;
        ASSERT_GE(second.Open(), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(second.PublishAs("COM1"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 asks whether the text starts with the given words. The part after
        // "which " is left open here, since it depends on who holds the device.
        EXPECT_EQ(said.rfind("orvane-tool: the port link " + link + " points at " +
                                 first.slavePath() + ", which ",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find("; stop that program, choose another COMn, or add --force to take "
                            "the link over\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(LinkTarget(link), first.slavePath());
    }
    EXPECT_EQ(LinkTarget(link), first.slavePath()) << "a refused tool removes nothing";
    {
        PtyOutput forced;
        ASSERT_GE(forced.Open(), 0);
        // The second argument is the force: the same call without it was refused above while the
        // first output was still open.
        ASSERT_TRUE(forced.PublishAs("COM1", true));
        EXPECT_EQ(LinkTarget(link), forced.slavePath());
    }
    // The forced one removed its own link at its end; the first would have left it.
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(PtyOutput, ALinkToAFileAnotherProcessHasOpenIsLeftAlone) {
    TempConfigHome home;
    const std::string device = home.root() + "/device";
    std::ofstream(device) << "x";
    home.MapPort(2, device);
    // Two pipes keep the processes in step: through opened the child reports that it has the file
    // open, and release keeps it there until the parent closes its end.
    int opened[2], release[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child closes its own copy of the write end of release, because the read would otherwise
    // never see the end of the pipe. It leaves with _exit, so the destructors it inherited don't
    // run and the parent's temporary folder stays.
    if (holder == 0) {
        ::close(release[1]);
        const int fd = ::open(device.c_str(), O_RDONLY);
        char byte = 0;
        if (fd < 0 || ::write(opened[1], "o", 1) != 1 || ::read(release[0], &byte, 1) < 0) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(opened[1]);
    ::close(release[0]);
    char byte = 0;
    // Waits until the file really is open; publishing earlier could succeed. The parent has closed
    // its write end of opened, so a child that fails gives a read of 0 and a failed assertion, not
    // a hang.
    ASSERT_EQ(::read(opened[0], &byte, 1), 1);

    PtyOutput pty;
    ASSERT_GE(pty.Open(), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(pty.PublishAs("COM2"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find(" points at " + device + ", which process " + std::to_string(holder) + " ("),
        std::string::npos)
        << said;
    ::close(release[1]);  // the holder closes the file and ends
    int status = 0;
    // The holder must be gone before the next attempt, since its exit is what closes the file. The
    // same call that was refused then succeeds without force.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(pty.PublishAs("COM2"));
    EXPECT_EQ(LinkTarget(home.root() + "/orvane/ports/COM2"), pty.slavePath());
    ::close(opened[0]);
}

TEST(Simulate, ASecondSimulatorOnAPortInUseIsRefusedAndTheFirstKeepsItsLink) {
    TempConfigHome home;
    const std::string link = home.root() + "/orvane/ports/COM1";
    ToolProcess first({"simulate", "--pty", "--as", "COM1"});
    // Waits for the tool to print its pty path. By then the link must be in place, as the check
    // below expects, so the second tool meets a port already in use.
    const std::string firstPty = first.ReadLine();
    ASSERT_EQ(firstPty.rfind("/dev/pts/", 0), 0u) << firstPty;
    EXPECT_EQ(LinkTarget(link), firstPty);

    // The process id in the name keeps test runs going on at the same time from sharing a file.
    // The capture holds one frame, just enough to give replay something valid to send.
    const std::string capture =
        ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + ".second.pcap";
    {
        CaptureWriter writer;
        int error = 0;
        ASSERT_TRUE(writer.Open(capture, error));
        const std::vector<uint8_t> frame = DemoFrames(0, 1);
        writer.Write(frame.data(), static_cast<uint32_t>(frame.size()), 1);
        ASSERT_TRUE(writer.Close(error));
    }
    // Both commands that can publish a port are tried, so the refusal must hold for replay as well
    // as for simulate.
    const std::vector<std::string> seconds[] = {
        {"simulate", "--pty", "--as", "COM1", "--count", "50"},
        {"replay", "--pty", "--as", "COM1", capture},
    };
    for (const std::vector<std::string>& args : seconds) {
        Pty terminal;  // standard error, to read the message from
        const int err = ::open(terminal.path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(err, 0);
        ToolProcess second(args, err);
        ::close(err);
        EXPECT_EQ(second.Wait(), 2) << args[0];
        EXPECT_EQ(second.Read(1, 0), "") << args[0];  // no pty was offered
        // Read after the tool has ended, so the whole message is there.
        const std::string said = terminal.ReadAvailable();
        EXPECT_EQ(said.rfind("orvane-tool " + args[0] + ": the port link " + link + " points at " +
                                 firstPty + ", which process ",
                             0),
                  0u)
            << said;
        // Exactly one line end: the refusal is a single message, with no second complaint after
        // it.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(LinkTarget(link), firstPty) << args[0];
    }
    // The tool must catch SIGTERM and leave in order. Killed by the signal's default action, it
    // would neither exit with 0 nor remove its link.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the first removes its own link at its end";
    std::filesystem::remove(capture);
}

TEST(PtyOutput, ReplacesAStaleLinkButNeverAFile) {
    TempConfigHome home;
    // The link leads to a device that doesn't exist, so nobody can have it open and it may be
    // replaced without force.
    home.MapPort(2, "/dev/orvane-stale");
    PtyOutput pty;
    ASSERT_GE(pty.Open(), 0);
    // The colon is accepted but is not part of the link's name, which is COM2.
    ASSERT_TRUE(pty.PublishAs("COM2:"));
    EXPECT_EQ(LinkTarget(home.root() + "/orvane/ports/COM2"), pty.slavePath());

    const std::string file = home.root() + "/orvane/ports/COM5";
    // An ordinary file now stands where the link would go. PublishAs has to refuse and leave its
    // content alone, as the line read back below proves.
    std::ofstream(file) << "user data";
    PtyOutput other;
    ASSERT_GE(other.Open(), 0);
    EXPECT_FALSE(other.PublishAs("COM5"));
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "user data");
    // LPT1 is not a COM name, so there is no link to make and the call is refused.
    EXPECT_FALSE(other.PublishAs("LPT1"));
}

}  // namespace
