// orvane-tool replay as the dashboard meets it: the recorded pace, and a capture played over
// a pty into the real port connection and link giving the events decode gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "comm/port_open.h"
#include "link/dash_link.h"
#include "platform/capture_file.h"
#include "tests/comm/link_receiver.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tools/json_sink.h"
#include "tools/simulate_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kStartNs = 1700000000000000000;
constexpr int64_t kMs = 1000000;

struct Read {
    int64_t timeNs;
    Bytes bytes;
};

std::string TempFile(const std::string& name) {
    return ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + "." + name;
}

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

std::string Tool(const std::string& args) { return "'" + std::string(ORVANE_TOOL) + "' " + args; }

TEST(Replay, KeepsTheRecordedPace) {
    // 31 reads 100 ms apart: 3 s, played at 1.5 times the speed.
    constexpr int kReads = 31;
    constexpr double kSpeed = 1.5;
    std::vector<Read> reads;
    for (int i = 0; i < kReads; ++i) reads.push_back({kStartNs + i * 100 * kMs, DemoFrames(i, 1)});
    const std::string capture = WriteCapture("pace.pcap", reads);

    FILE* out = ::popen(Tool("replay --speed 1.5 --out - '" + capture + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<Clock::time_point> arrivals;  // when each read's first byte came
    std::size_t received = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(::fileno(out), buffer, sizeof buffer)) > 0;) {
        const Clock::time_point now = Clock::now();
        for (std::size_t end = received + static_cast<std::size_t>(n);
             arrivals.size() < kReads && arrivals.size() * 26 < end;) {
            arrivals.push_back(now);
        }
        received += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(::pclose(out), 0);
    ASSERT_EQ(arrivals.size(), static_cast<std::size_t>(kReads));
    const auto after = [&](int i) {
        return std::chrono::duration<double>(arrivals[static_cast<std::size_t>(i)] - arrivals[0])
            .count();
    };
    for (int i = 1; i < kReads; ++i) {
        const double due = i * 0.1 / kSpeed;
        EXPECT_GE(after(i), due - 0.02) << i;  // never early
    }
    EXPECT_NEAR(after(kReads - 1), 3.0 / kSpeed, 0.03 * 3.0 / kSpeed);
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
    const int32_t savedSkip = g_skipFrames.load();
    g_skipFrames.store(0);  // every packet refreshes the numbers, as with --skip 0
    {
        JsonEventSink sink(events, true);
        LinkReceiver receiver(sink);
        DashLink& link = receiver.link();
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
    g_skipFrames.store(savedSkip);
    std::fclose(events);
    const std::string got(text, size);
    std::free(text);
    EXPECT_EQ(got, expected);
}

}  // namespace
