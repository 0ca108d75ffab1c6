// orvane-tool replay as the dashboard meets it: the recorded pace, and a capture played over
// a pty into the real port connection and link giving the events decode gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/port_open.h"
#include "link/dash_link.h"
#include "platform/capture_file.h"
#include "tests/comm/link_receiver.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tests/support/tool_process.h"
#include "tools/json_sink.h"
#include "tools/simulate_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The time stamps are in nanoseconds. The tests add offsets to this base, so what they exercise is
// the distance between records.
constexpr int64_t kStartNs = 1700000000000000000;
constexpr int64_t kMs = 1000000;

// One capture record to be: WriteCapture turns each Read into one record, and replay is expected
// to send its bytes at a moment set by timeNs relative to its neighbours.
struct Read {
    int64_t timeNs;
    Bytes bytes;
};

// The process id in the name keeps test processes that run at the same time from writing over each
// other's captures.
std::string TempFile(const std::string& name) {
    return ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + "." + name;
}

// A file that cannot be opened gives an empty string, so the comparison in the caller is what
// fails.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Failures here are EXPECT, not ASSERT, because ASSERT returns without a value and this function
// has to return the path.
std::string WriteCapture(const std::string& name, const std::vector<Read>& reads) {
    const std::string path = TempFile(name);
    CaptureWriter writer;
    int error = 0;
    EXPECT_TRUE(writer.Open(path, error));
    for (const Read& r : reads) {
        writer.Write(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), r.timeNs);
    }
    EXPECT_TRUE(writer.Close(error));
    return path;
}

// The result goes through a shell. The tool's path is quoted here, but args is passed as it stands
// so that callers can add redirections; they quote their own file names.
std::string Tool(const std::string& args) { return "'" + std::string(ORVANE_TOOL) + "' " + args; }

// The byte stream a replay must reproduce: record bounds and times are gone, the order stays.
std::string Concat(const std::vector<Read>& reads) {
    std::string all;
    for (const Read& r : reads) all.append(r.bytes.begin(), r.bytes.end());
    return all;
}

TEST(Replay, KeepsTheRecordedPace) {
    // 31 reads 100 ms apart: 3 s, played at 1.5 times the speed.
    constexpr int kReads = 31;
    constexpr double kSpeed = 1.5;
    std::vector<Read> reads;
    // One frame of 26 bytes a read, so the byte offset in the output tells which read a byte came
    // from.
    for (int i = 0; i < kReads; ++i) reads.push_back({kStartNs + i * 100 * kMs, DemoFrames(i, 1)});
    const std::string capture = WriteCapture("pace.pcap", reads);

    FILE* out = ::popen(Tool("replay --speed 1.5 --out - '" + capture + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<Clock::time_point> arrivals;  // when each read's first byte came
    std::size_t received = 0;
    char buffer[4096];
    // read() on the descriptor rather than fread(), so that bytes are stamped when they come and
    // not when a stdio buffer has filled.
    for (ssize_t n; (n = ::read(::fileno(out), buffer, sizeof buffer)) > 0;) {
        const Clock::time_point now = Clock::now();
        // One read() may bring several frames or part of one. Frame k starts at offset k * 26 and
        // is stamped once the bytes reach past that. With nothing received and n = 60, frames at
        // 0, 26 and 52 get this time; a following 18 bytes make end 78, and the frame at 78 still
        // waits.
        for (std::size_t end = received + static_cast<std::size_t>(n);
             arrivals.size() < kReads && arrivals.size() * 26 < end;) {
            arrivals.push_back(now);
        }
        received += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(::pclose(out), 0);
    ASSERT_EQ(arrivals.size(), static_cast<std::size_t>(kReads));
    // Times count from the first arrival, which leaves out how long the tool took to start.
    const auto after = [&](int i) {
        return std::chrono::duration<double>(arrivals[static_cast<std::size_t>(i)] - arrivals[0])
            .count();
    };
    for (int i = 1; i < kReads; ++i) {
        const double due = i * 0.1 / kSpeed;
        // The 20 ms allow for a first arrival that was itself stamped late, which makes the later
        // distances look shorter.
        EXPECT_GE(after(i), due - 0.02) << i;  // never early
    }
    // The last read is due after 3.0 / 1.5 = 2 s, and 3 percent of that allows 60 ms either way.
    EXPECT_NEAR(after(kReads - 1), 3.0 / kSpeed, 0.03 * 3.0 / kSpeed);
}

TEST(Replay, ReadsTheCaptureAsItGoes) {
    // Reads of every size up to the largest a record holds, several megabytes in all.
    std::vector<Read> reads;
    // A fixed seed gives the same sizes and bytes on every run. The bytes need not form frames,
    // since replay is compared byte for byte.
    std::minstd_rand random(7);
    for (int i = 0; i < 400; ++i) {
        // Every fiftieth read, the first included, has 65535 bytes; the others have 0 to 19999, so
        // an empty record is possible too.
        const std::size_t size = i % 50 == 0 ? 65535 : random() % 20000;
        Bytes bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        reads.push_back({kStartNs + i * kMs, bytes});
    }
    const std::string capture = WriteCapture("stream.pcap", reads);
    const std::string expected = Concat(reads);
    for (const char* input : {"file", "standard input"}) {
        const std::string out = TempFile("stream.out");
        const std::string args =
            std::string(input) == "file" ? "'" + capture + "'" : "- < '" + capture + "'";
        ASSERT_EQ(std::system(Tool("replay --fast --out '" + out + "' " + args).c_str()), 0);
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print megabytes of binary data on
        // a mismatch.
        EXPECT_TRUE(ReadWhole(out) == expected) << input;
        std::remove(out.c_str());
    }

    // From a pipe that has given only the first record so far: it goes out at once, and the
    // rest when it comes.
    const std::string file = ReadWhole(capture);
    // A pcap file starts with a 24-byte header and puts 16 bytes before each record's data, so the
    // first record ends at 24 + 16 + 65535 = 65575.
    const std::size_t firstRecordEnd = 24 + 16 + reads[0].bytes.size();
    ToolProcess replay({"replay", "--fast", "--out", "-", "-"});
    ASSERT_TRUE(replay.Write(file.substr(0, firstRecordEnd)));
    // Nothing more has been written yet, so a replay that wanted the second record before sending
    // the first would get no further than this.
    ASSERT_TRUE(replay.Read(reads[0].bytes.size()) == expected.substr(0, reads[0].bytes.size()));
    // The rest goes in while the output is read, or both pipes would fill.
    std::thread feeder([&] {
        replay.Write(file.substr(firstRecordEnd));
        // The end of input is what tells replay that no record follows; without it Wait below
        // would have nothing to wait for.
        replay.CloseInput();
    });
    const std::string rest = replay.Read(expected.size() - reads[0].bytes.size());
    feeder.join();
    EXPECT_TRUE(rest == expected.substr(reads[0].bytes.size()));
    EXPECT_EQ(replay.Wait(), 0);
}

TEST(Replay, LoopsOfOneInstantWaitAReadersPassEach) {
    // Three reads with one time stamp: each pass of the loop lasts at least 25 ms.
    const std::vector<Read> reads = {
        {kStartNs, DemoFrames(0, 1)}, {kStartNs, DemoFrames(1, 1)}, {kStartNs, DemoFrames(2, 1)}};
    const std::string capture = WriteCapture("instant.pcap", reads);
    const std::string pass = Concat(reads);
    // The first pass is read by itself and 20 more after it, which makes 20 waits: at least 20 *
    // 0.025 = 0.5 s, checked as 0.495 s.
    constexpr int kPasses = 21;
    ToolProcess replay({"replay", "--loop", "--out", "-", capture});
    const Clock::time_point start = Clock::now();
    std::string got = replay.Read(pass.size());
    EXPECT_TRUE(got == pass);
    got = replay.Read(pass.size() * (kPasses - 1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The loop has no end of its own. A replay stopped by SIGTERM is expected to exit with status
    // 0.
    replay.Signal(SIGTERM);
    EXPECT_EQ(replay.Wait(), 0);
    ASSERT_EQ(got.size(), pass.size() * (kPasses - 1));
    for (int i = 0; i < kPasses - 1; ++i) {
        EXPECT_TRUE(got.compare(pass.size() * static_cast<std::size_t>(i), pass.size(), pass) == 0)
            << i;
    }
    EXPECT_GE(seconds, (kPasses - 1) * 0.025 - 0.005);  // never early
}

TEST(Replay, AGapIsAnnouncedOnATerminalAndMaxGapCapsIt) {
    // An hour between the two reads.
    const std::vector<Read> reads = {{kStartNs, DemoFrames(0, 1)},
                                     {kStartNs + 3600 * 1000 * kMs, DemoFrames(1, 1)}};
    const std::string capture = WriteCapture("gap.pcap", reads);
    Pty terminal;
    // The tool's messages go to this end of the pseudo-terminal and are read back through
    // terminal. O_NOCTTY keeps it from becoming the controlling terminal of the test.
    const int err = ::open(terminal.path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(err, 0);
    {
        ToolProcess replay({"replay", "--out", "-", capture}, err);
        // The first frame must be out before the hour's wait begins.
        EXPECT_TRUE(replay.Read(26) == Concat({reads[0]}));
        std::string said;
        ASSERT_TRUE(WaitUntil([&] {
            // The message may come in pieces, so they are gathered until the line is complete.
            said += terminal.ReadAvailable();
            return said.find('\n') != std::string::npos;
        }));
        EXPECT_EQ(said,
                  "orvane-tool replay: waiting 3600.0 s for the next record (a gap in the "
                  "capture); --max-gap caps it\n");
        replay.Signal(SIGTERM);
        EXPECT_EQ(replay.Wait(), 0);
    }
    {
        // The hour is cut to 0.2 s, so both frames, 52 bytes, come without a signal to end the
        // wait.
        ToolProcess replay({"replay", "--max-gap", "0.2", "--out", "-", capture}, err);
        EXPECT_TRUE(replay.Read(52) == Concat(reads));
        EXPECT_EQ(replay.Wait(), 0);
        // Checked after the tool has exited, when anything it had to say would be there; the first
        // run's message was already taken above.
        EXPECT_EQ(terminal.ReadAvailable(), "");  // a short wait goes without a word
    }
    ::close(err);
}

TEST(Replay, ALoopNeedsAnInputItCanReadAgain) {
    const std::string capture = WriteCapture("again.pcap", {{kStartNs, DemoFrames(0, 1)}});
    // Refused at once; the bound only keeps a wrong run from looping for ever.
    const std::string pipes[] = {
        "cat '" + capture + "' | timeout 60 " + Tool("replay --loop --out /dev/null -"),
        "timeout 60 " + Tool("replay --loop --out /dev/null - < /dev/null"),
    };
    for (const std::string& command : pipes) {
        const int status = std::system((command + " 2>/dev/null").c_str());
        // A run that timeout had to stop gives status 124, so it cannot pass for the refusal's 2.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command;
    }
}

TEST(Replay, OverAPtyIntoTheRealLinkItGivesTheEventsDecodeGives) {
    StreamOptions options;
    options.corrupt = 0.05;
    options.noise = 0.05;
    options.drop = 0.05;
    FrameStream stream(options);
    // A few stray bytes first, then a pause long enough to open the port in, then 300 frames
    // in reads of three frames 25 ms apart.
    std::vector<Read> reads = {{kStartNs, {1, 2, 3}}};
    for (int i = 0; i < 100; ++i) {
        Bytes bytes;
        for (int f = 0; f < 3; ++f) stream.Next(bytes);
        reads.push_back({kStartNs + 3000 * kMs + i * 25 * kMs, bytes});
    }
    const std::string capture = WriteCapture("events.pcap", reads);

    FILE* decode = ::popen(Tool("decode --events --skip 0 '" + capture + "'").c_str(), "r");
    ASSERT_NE(decode, nullptr);
    std::string expected;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, decode)) > 0;) {
        expected.append(buffer, n);
    }
    ASSERT_EQ(::pclose(decode), 0);
    const std::size_t statsAt = expected.rfind("{\"op\":\"stats\"");
    ASSERT_NE(statsAt, std::string::npos);
    const int rxok = std::stoi(expected.substr(expected.find("\"rxok\":", statsAt) + 7));
    expected.resize(statsAt);

    TempConfigHome home;
    TraceCapture trace;
    char* text = nullptr;
    std::size_t size = 0;
    FILE* events = ::open_memstream(&text, &size);
    {
        JsonEventSink sink(events, true);
        LinkReceiver receiver(sink);
        DashLink& link = receiver.link();
        link.SetSkipFrames(0);  // every packet refreshes the numbers, as with --skip 0
        FILE* replay =
            ::popen(Tool("replay --speed 2 --pty --as COM5 '" + capture + "'").c_str(), "r");
        ASSERT_NE(replay, nullptr);
        char path[256] = "";
        ASSERT_NE(std::fgets(path, sizeof path, replay), nullptr);
        EXPECT_EQ(std::string(path).rfind("/dev/pts/", 0), 0u) << path;
        PortOpening port = OpenPort("COM5");
        ASSERT_NE(port.source, nullptr) << DescribeFailure(port);
        SourceEnd startError;
        ASSERT_TRUE(port.source->Start(receiver, startError));
        EXPECT_TRUE(
            WaitUntil([&] { return link.Stat(kStatRxOk) == rxok; }, std::chrono::seconds(30)))
            << link.Stat(kStatRxOk) << " of " << rxok << ", rxattn " << link.Stat(kStatRxAttn)
            << ", runt " << link.Stat(kStatRunt);
        EXPECT_EQ(::pclose(replay), 0);
        port.source->Stop();
    }
    std::fclose(events);
    const std::string got(text, size);
    std::free(text);
    EXPECT_EQ(got, expected);
}

}  // namespace
