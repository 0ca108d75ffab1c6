// The reader's pacing as a user meets it: the simulator streams at the line rate into a
// pseudo-terminal, `orvane-tool record` records it, and the capture shows one read a pass.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/capture_file.h"
#include "tests/support/port_doubles.h"

namespace {

TEST(RecordPacing, AtTheLineRateReadsAreAPassApartAndHoldAboutTwoFrames) {
    TempConfigHome home;
    const std::string capture = home.root() + "/paced.pcap";
    const std::string tool = ORVANE_TOOL;
    const pid_t simulator = ::fork();
    ASSERT_GE(simulator, 0);
    if (simulator == 0) {
        ::execl(tool.c_str(), tool.c_str(), "simulate", "--pty", "--as", "COM1", nullptr);
        ::_exit(127);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(home.root() + "/orvane/ports/COM1"); }));
    const std::string command =
        tool + " record --port COM1 --duration 3 --out '" + capture + "' 2>&1";
    const int status = std::system(command.c_str());
    ::kill(simulator, SIGTERM);
    ::waitpid(simulator, nullptr, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    CaptureReader reader;
    ASSERT_TRUE(reader.Open(capture));
    CaptureRecord record;
    std::vector<int64_t> times;
    std::vector<uint32_t> sizes;
    while (reader.Read(record) == CaptureReader::kRecord) {
        times.push_back(record.unixTimeNs);
        sizes.push_back(record.count);
    }
    ASSERT_GT(times.size(), 60u);
    // The first read may take what queued while the recorder started; the rest are paced.
    for (std::size_t i = 2; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 24'000'000) << "read " << i;
    }
    uint64_t bytes = 0;
    for (std::size_t i = 1; i < sizes.size(); ++i) bytes += sizes[i];
    const double mean = static_cast<double>(bytes) / static_cast<double>(sizes.size() - 1);
    // 1920 bytes a second in passes of 25 ms and a little more: about 48 bytes a read.
    EXPECT_GT(mean, 40.0);
    EXPECT_LT(mean, 56.0);
}

}  // namespace
