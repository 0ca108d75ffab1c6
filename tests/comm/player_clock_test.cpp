// The player's clock: a short capture looped at any speed waits a reader's pass between two
// passes through it, as `orvane-tool replay --loop` does; captures whose times the readers
// clamp (a pcapng time stamp beyond 2^63 ns) are refused in the tools' words from that
// record on, and one whose times jump from 1970 to 2106 plays on its own clock without
// wrapping; the clock's arithmetic at the edges of the range.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "comm/capture_index.h"
#include "comm/capture_player.h"
#include "comm/playback_clock.h"
#include "platform/clock.h"
#include "platform/seekable_capture.h"
#include "tests/support/packets.h"
#include "tests/support/test_captures.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Counts the player's jumps, and reads.
class Receiver : public ReadReceiver {
  public:
    void OnRead(const SourceRead&) override {}
    void OnSourceEnded(const SourceEnd&) override {}
    void OnJump(const SourceJump&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_jumps;
        m_changed.notify_all();
    }
    // Waits until `n` jumps landed; false after the tests' bound.
    bool WaitForJumps(uint64_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_jumps >= n; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_jumps = 0;
};

std::shared_ptr<const CaptureIndex> Index(const std::string& path, std::string& error) {
    SeekableCapture capture;
    if (!capture.Open(path)) {
        error = capture.message();
        return nullptr;
    }
    auto index = std::make_shared<CaptureIndex>();
    if (!index->Build(capture, {}, error)) return nullptr;
    return index;
}

std::vector<TestRead> ReadsAt(const std::vector<int64_t>& times) {
    std::vector<TestRead> reads;
    int seq = 0;
    for (int64_t t : times) reads.push_back({t, Frame(MakePacket(seq++, {}))});
    return reads;
}

// A little-endian pcapng of link type 147, microsecond time stamps, a record at each tick.
std::string Pcapng(const std::string& name, const std::vector<uint64_t>& ticks) {
    std::vector<uint8_t> out;
    const auto u16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto block = [&](uint32_t type, const std::vector<uint8_t>& body) {
        const auto length = static_cast<uint32_t>(body.size() + 12);
        u32(type);
        u32(length);
        out.insert(out.end(), body.begin(), body.end());
        u32(length);
    };
    std::vector<uint8_t> body;
    std::swap(out, body);
    u32(0x1A2B3C4D);
    u16(1);
    u16(0);
    u32(0xFFFFFFFF);
    u32(0xFFFFFFFF);
    std::swap(out, body);
    block(0x0A0D0D0A, body);
    body.clear();
    std::swap(out, body);
    u16(147);
    u16(0);
    u32(0);
    std::swap(out, body);
    block(1, body);
    int seq = 0;
    for (uint64_t tick : ticks) {
        const std::vector<uint8_t> frame = Frame(MakePacket(seq++, {}));
        body.clear();
        std::swap(out, body);
        u32(0);
        u32(static_cast<uint32_t>(tick >> 32));
        u32(static_cast<uint32_t>(tick));
        u32(static_cast<uint32_t>(frame.size()));
        u32(static_cast<uint32_t>(frame.size()));
        out.insert(out.end(), frame.begin(), frame.end());
        while (out.size() % 4 != 0) out.push_back(0);
        std::swap(out, body);
        block(6, body);
    }
    const std::string path = TestTempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// Looped, a capture of one instant or of five records in a tenth of a second starts a pass
// no sooner than a reader's pass after the one before, however fast it plays.
TEST(PlayerLoop, AShortCaptureLoopedWaitsAReadersPassBetweenPasses) {
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        double speed;
    };
    const int64_t t0 = kTestStartNs;
    const std::vector<int64_t> instant = {t0, t0, t0};
    const std::vector<int64_t> five = {t0, t0 + 25'000'000, t0 + 50'000'000, t0 + 75'000'000,
                                       t0 + 100'000'000};
    const Case cases[] = {
        {"one instant at 1x", instant, 1},
        {"one instant as fast as possible", instant, CapturePlayer::kFastest},
        {"five records in 0.1 s at 16x", five, 16},
        {"five records in 0.1 s as fast as possible", five, CapturePlayer::kFastest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TestTempPath("loop.pcap");
        ASSERT_TRUE(WriteTestCapture(path, ReadsAt(c.times)));
        std::string error;
        const auto index = Index(path, error);
        ASSERT_NE(index, nullptr) << error;
        Receiver receiver;
        CapturePlayer player(path, index);
        SourceEnd startError;
        ASSERT_TRUE(player.Start(receiver, startError));
        ASSERT_TRUE(receiver.WaitForJumps(1));
        player.SetSpeed(c.speed);
        player.SetLoop(true);
        const auto start = std::chrono::steady_clock::now();
        player.Play();
        // Each pass ends in a jump back to the start: ten passes take nine passes' waits.
        ASSERT_TRUE(receiver.WaitForJumps(11));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(),
                  9 * CapturePlayer::kPassNs);
        player.Stop();
    }
}

// Time stamps the readers clamp, or that jump across the range: refused in the tools' words
// where they stop being times, played on the capture's own clock where they are.
TEST(PlayerClock, ClampedTimeStampsAreRefusedAndHugeGapsPlayWithoutWrapping) {
    constexpr uint64_t kBeyond = uint64_t{9'300'000'000'000'000};  // µs: past 2^63 ns
    const std::string refused =
        " has a time stamp outside 1970-01-01 to 2262-04-11 (a damaged capture?)";
    {
        std::string error;
        EXPECT_EQ(Index(Pcapng("clamped-first.pcapng", {kBeyond, kBeyond + 1}), error), nullptr);
        EXPECT_EQ(error, "record 1" + refused);
    }
    std::string error;
    const auto cut = Index(Pcapng("clamped-later.pcapng", {1'700'000'000'000'000, kBeyond}), error);
    ASSERT_NE(cut, nullptr) << error;
    EXPECT_EQ(cut->records(), 1u);
    EXPECT_EQ(cut->damage(), "record 2" + refused);

    // 1970, then 2106 (the last second 32-bit pcap seconds hold).
    const int64_t last = int64_t{4'294'967'295} * 1'000'000'000;
    const std::string path = TestTempPath("1970-2106.pcap");
    ASSERT_TRUE(WriteTestCapture(path, ReadsAt({0, 25'000'000, last})));
    const auto index = Index(path, error);
    ASSERT_NE(index, nullptr) << error;
    EXPECT_EQ(index->lastNs(), last);
    Receiver receiver;
    CapturePlayer player(path, index);
    SourceEnd startError;
    ASSERT_TRUE(player.Start(receiver, startError));
    ASSERT_TRUE(receiver.WaitForJumps(1));
    player.SetSpeed(CapturePlayer::kMaxSpeed);
    player.Play();
    // Playing at 1000x, the next record lies 49 days ahead on this machine's clock.
    EXPECT_GT(player.SteadyTimeOf(last), MonotonicNs() + int64_t{48} * 24 * 3600 * 1'000'000'000);
    player.SeekTo(kMax);
    ASSERT_TRUE(receiver.WaitForJumps(2));
    const CapturePlayer::Status status = player.status();
    EXPECT_GE(status.positionNs, last - 1'000'000'000);
    EXPECT_LE(status.positionNs, last);
    player.Stop();
}

// The clock's arithmetic at the edges of the range stays inside it.
TEST(PlayerClock, PositionsAndDueTimesStayInsideTheRange) {
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Position {
        int64_t from, since;
        double speed;
        int64_t now, last, expected;
    };
    const Position positions[] = {
        {0, 0, 1, 1'000, kMax, 1'000},
        {kMax - 10, 0, 1000, kMax, kMax, kMax},
        {kMin, kMin, 1000, kMax, kMax, kMax},
        {kMin, 0, 1, kMin, kMax, kMin},  // before it started
        {5, 0, 1, 100, 3, 3},            // already past the end
    };
    for (const Position& p : positions)
        EXPECT_EQ(PlayedTo(p.from, p.since, p.speed, p.now, p.last), p.expected) << p.from;
    struct Due {
        int64_t from, since;
        double speed;
        int64_t target, expected;
    };
    const Due dues[] = {
        {0, 100, 1, 1'000, 1'100},    {0, 100, 2, 1'000, 600}, {kMin, kMax - 5, 1, kMax, kNeverNs},
        {0, 0, 0.01, kMax, kNeverNs}, {10, 7, 1, 5, 7},  // passed already
    };
    for (const Due& d : dues)
        EXPECT_EQ(SteadyTimeAt(d.from, d.since, d.speed, d.target), d.expected) << d.target;
}

}  // namespace
