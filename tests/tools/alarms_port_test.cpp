// orvane-tool alarms --port on a pseudo-terminal fed with the simulator's stream at the line's
// pace: a battery sag and then a silence print their events as they happen, SIGTERM ends the
// run, and the exit status says a critical alarm fired; a port that cannot be opened is one
// line and status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/port_doubles.h"
#include "tests/tools/tool_run.h"
#include "tools/simulate_stream.h"

namespace {

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

TEST(AlarmsOnAPort, EventsComeAsTheyHappenAndACriticalOneMakesTheStatusOne) {
    TempConfigHome home;
    Pty pty;
    const std::string rules = TempPath("port-rules.ini");
    std::ofstream(rules) << "[battery-low]\nvalue = battery\ncondition = below\nthreshold = 11\n"
                            "severity = warning\nmessage = \"Battery low\"\n"
                            "[quiet]\ncondition = no packet\nthreshold = 1\nseverity = critical\n";
    const std::string out = TempPath("port-events.jsonl");

    // orvane-tool alarms --json --rules FILE --port PTY > out
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {ORVANE_TOOL, "alarms", "--json",  "--rules",
                                     rules,       "--port", pty.path()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ORVANE_TOOL, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    // The simulator's battery sagging from 11.4 V to 10.8 V over a second, for a second and a
    // half at the line's pace, then nothing.
    StreamOptions options;
    options.batterySag = true;
    options.batteryFrom = 11.4;
    options.batteryTo = 10.8;
    options.batteryOverSeconds = 1;
    FrameStream stream(options);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 111; ++i) {
        std::vector<uint8_t> frame;
        stream.Next(frame);
        // The stream's own pacing, 73.8 frames a second.
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(13'541'667LL * i));
        ASSERT_TRUE(pty.Write(frame));
    }
    const auto said = [&](const std::string& piece) {
        return WaitUntil([&] { return Contains(ReadFile(out), piece); }, std::chrono::seconds(20));
    };
    EXPECT_TRUE(said("\"event\":\"fired\"")) << ReadFile(out);
    EXPECT_TRUE(said("\"rule\":\"quiet\"")) << ReadFile(out);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const std::vector<std::string> lines = Lines(ReadFile(out));
    ASSERT_EQ(lines.size(), 2u) << ReadFile(out);
    EXPECT_TRUE(Contains(lines[0], "{\"event\":\"fired\",\"time\":")) << lines[0];
    EXPECT_TRUE(Contains(lines[0],
                         "\"rule\":\"battery-low\",\"name\":\"\",\"value\":10.9,"
                         "\"severity\":\"warning\",\"message\":\"Battery low\"}"))
        << lines[0];
    EXPECT_TRUE(Contains(lines[1],
                         "\"rule\":\"quiet\",\"name\":\"\",\"value\":1.000,"
                         "\"severity\":\"critical\""))
        << lines[1];
}

TEST(AlarmsOnAPort, APortThatCannotBeOpenedIsOneLineAndStatusTwo) {
    TempConfigHome home;
    const ToolRun run = RunTool("alarms --port " + home.root() + "/no-such-device");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvane-tool alarms: cannot watch " + home.root() +
                           "/no-such-device: Could not open " + home.root() +
                           "/no-such-device: No such file or directory.\n");
    const ToolRun both = RunTool("alarms --port COM1 capture.pcap");
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(Contains(both.err, "unexpected argument 'capture.pcap'")) << both.err;
}

}  // namespace
