// The simulator's frame stream and its pseudo-terminal output with a COMn port link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/dash_link.h"
#include "tests/comm/comm_fakes.h"
#include "tools/simulate_output.h"
#include "tools/simulate_stream.h"

namespace {

std::vector<uint8_t> Generate(const StreamOptions& options, int frames) {
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) stream.Next(bytes);
    return bytes;
}

std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST(FrameStream, DemoFramesAreValidConsecutiveAndFramable) {
    FrameStream stream(StreamOptions{});
    uint8_t packet[kPacketSize];
    for (uint64_t i = 0; i < 20000; ++i) {
        stream.DemoPacket(i, packet);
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
    options.seed = 42;
    FrameStream stream(options);
    std::vector<uint8_t> ignored;
    for (int i = 0; i < 3000; ++i) stream.Next(ignored);
    EXPECT_EQ(link.Stat(kStatBadCk), static_cast<int>(stream.tally().written));
    EXPECT_EQ(link.Stat(kStatRxOk), 0);
    EXPECT_EQ(link.Stat(kStatRunt), static_cast<int>(stream.tally().noiseBursts));
}

TEST(Simulate, EndsRightAfterItsLastFrame) {
    // One frame in 1000 s: the run must not wait out the period after the only frame. The
    // bound only keeps a wrong run from hanging the suite.
    const std::string out = ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + ".one";
    const std::string command = "timeout 60 '" + std::string(ORVANE_TOOL) +
                                "' simulate --count 1 --rate 0.001 --out '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(out), 26u);
    std::filesystem::remove(out);
}

TEST(PtyOutput, PublishesAPortLinkAndRemovesItAtTheEnd) {
    TempConfigHome home;
    std::filesystem::remove_all(home.root() + "/orvane");
    const std::string link = home.root() + "/orvane/ports/COM4";
    std::string slave;
    {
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
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(PtyOutput, ReplacesAStaleLinkButNeverAFile) {
    TempConfigHome home;
    home.MapPort(2, "/dev/orvane-stale");
    PtyOutput pty;
    ASSERT_GE(pty.Open(), 0);
    ASSERT_TRUE(pty.PublishAs("COM2:"));
    EXPECT_EQ(LinkTarget(home.root() + "/orvane/ports/COM2"), pty.slavePath());

    const std::string file = home.root() + "/orvane/ports/COM5";
    std::ofstream(file) << "user data";
    PtyOutput other;
    ASSERT_GE(other.Open(), 0);
    EXPECT_FALSE(other.PublishAs("COM5"));
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "user data");
    EXPECT_FALSE(other.PublishAs("LPT1"));
}

}  // namespace
