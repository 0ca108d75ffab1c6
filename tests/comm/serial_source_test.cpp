// The serial source's reader against a scripted port and a fake clock: what each event does,
// the 1024-byte read limit, the order of data and line errors, the pacing, the stamps, and a
// stop that stays bounded whatever the driver does.
#include "comm/serial_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "tests/support/port_doubles.h"

namespace {

// The fake clock: monotonic readings handed out in order (the last one repeats), and a wall
// clock that jumps an hour back after its first reading.
std::mutex s_clockMutex;
std::deque<int64_t> s_ticks;
int64_t s_lastTick = 0;
int s_wallReads = 0;
int64_t FakeMonotonic() {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    if (!s_ticks.empty()) {
        s_lastTick = s_ticks.front();
        s_ticks.pop_front();
    }
    return s_lastTick;
}
int64_t FakeRealtime() {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    return ++s_wallReads == 1 ? 1'000'000'000'000'000'000 : 1'000'000'000'000'000'000 - 3600e9;
}
void SetTicks(std::initializer_list<int64_t> ticks) {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    s_ticks.assign(ticks);
    s_lastTick = 0;
    s_wallReads = 0;
}
constexpr int64_t kMs = 1'000'000;

// One wait's outcome: the event it reports and the bytes and line errors that come with it;
// at the end of file the reads after the queued bytes return 0, as on a hung-up line.
struct Step {
    SerialEvent event;
    std::vector<uint8_t> bytes = {};
    uint32_t lineErrors = 0;
    bool endOfFile = false;
};

class ScriptedPort : public SerialPort {
  public:
    SerialEvent Wait() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back("wait");
        ++m_waits;
        m_inWait = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_steps.empty() || m_aborted; });
        m_inWait = false;
        if (m_aborted) return SerialEvent::kAborted;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_queue.insert(m_queue.end(), step.bytes.begin(), step.bytes.end());
        m_errors |= step.lineErrors;
        m_endOfFile = step.endOfFile;
        return step.event;
    }
    // As the non-blocking tty: an empty queue reads EAGAIN.
    int Read(uint8_t* buffer, int size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("read");
        if (readFails != 0 || (m_queue.empty() && !m_endOfFile)) {
            m_failure = SerialFailure{"read", readFails != 0 ? readFails.load() : EAGAIN};
            return -1;
        }
        const int n = std::min(size, static_cast<int>(m_queue.size()));
        std::copy(m_queue.begin(), m_queue.begin() + n, buffer);
        m_queue.erase(m_queue.begin(), m_queue.begin() + n);
        return n;
    }
    uint32_t TakeLineErrors() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_errors, 0);
    }
    // Bytes set aside with ArriveDuringSleeps come in while the reader sleeps, one lot a sleep.
    bool Sleep(int ms) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("sleep");
        m_sleeps.push_back(ms);
        if (!m_arrivals.empty()) {
            m_queue.insert(m_queue.end(), m_arrivals.front().begin(), m_arrivals.front().end());
            m_arrivals.pop_front();
        }
        return !m_aborted;
    }
    void Abort() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
        m_changed.notify_all();
    }
    SerialFailure failure() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

    void Push(Step step) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(std::move(step));
        m_changed.notify_all();
    }
    std::size_t Queued() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }
    std::vector<int> Sleeps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }
    void ArriveDuringSleeps(std::vector<std::vector<uint8_t>> lots) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.assign(lots.begin(), lots.end());
    }
    // The port calls in order: "wait", "read", "sleep".
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Once the reader waits, pushes `step` and returns when the reader has done all it leads
    // to and waits again.
    bool RunStep(Step step) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_inWait; }))
            return false;
        const int waits = m_waits;
        m_steps.push_back(std::move(step));
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_waits > waits; });
    }

    std::atomic<int> readFails{0};  // errno of a failing read; 0: reads work

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_steps;
    std::deque<uint8_t> m_queue;
    uint32_t m_errors = 0;
    bool m_aborted = false;
    bool m_endOfFile = false;
    bool m_inWait = false;
    int m_waits = 0;
    std::vector<int> m_sleeps;
    std::deque<std::vector<uint8_t>> m_arrivals;
    std::vector<std::string> m_calls;
    SerialFailure m_failure;
};

// Records what reaches it: "read <count> @<unix ns>", "errors <flags>", "ended <errno> <what>".
class RecordingReceiver : public ReadReceiver {
  public:
    void OnRead(const SourceRead& read) override {
        Add("read " + std::to_string(read.count) + " @" + std::to_string(read.unixTimeNs));
    }
    void OnLineErrors(uint32_t flags) override { Add("errors " + std::to_string(flags)); }
    void OnSourceEnded(const SourceEnd& end) override {
        Add("ended " + std::to_string(end.error) + " " + end.what);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

  private:
    void Add(std::string call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class SerialSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto port = std::make_unique<ScriptedPort>();
        scripted = port.get();
        source = std::make_unique<SerialSource>(std::move(port),
                                                SerialSource::Clock{&FakeMonotonic, &FakeRealtime});
    }
    void Start() {
        SourceEnd error;
        ASSERT_TRUE(source->Start(receiver, error));
    }
    // Runs one scripted wait and what follows it, until the reader waits again.
    void Pass(Step step) { ASSERT_TRUE(scripted->RunStep(std::move(step))); }

    ScriptedPort* scripted = nullptr;
    std::unique_ptr<SerialSource> source;
    RecordingReceiver receiver;
};

TEST_F(SerialSourceTest, APassSleepsOutTheRestOf25MillisecondsFromItsOwnWake) {
    struct Case {
        int64_t spentNs;  // from the wake to the end of the pass
        std::vector<int> sleeps;
    } cases[] = {
        // A pass that used up its time sleeps 0 ms: it only looks for a stop.
        {0, {25}},           {1 * kMs, {24}}, {10 * kMs, {15}},
        {24 * kMs + 1, {1}}, {25 * kMs, {0}}, {40 * kMs, {0}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Start, then each pass: its wake, and its end.
        SetTicks({0, 100 * kMs, 100 * kMs + c.spentNs});
        Start();
        Pass({SerialEvent::kReadable, {1, 2, 3}});
        EXPECT_EQ(scripted->Sleeps(), c.sleeps) << c.spentNs;
        source->Stop();
    }
}

TEST_F(SerialSourceTest, EachEventDoesItsOwnPart) {
    SetTicks({0, 5 * kMs});
    Start();
    // 1500 queued: one read takes 1024, the next pass the rest.
    Pass({SerialEvent::kReadable, std::vector<uint8_t>(1500, 0x11)});
    EXPECT_EQ(scripted->Queued(), 0u);
    // Line errors alone; then bytes and errors of one pass: the bytes go first.
    Pass({SerialEvent::kLineErrors, {}, kLineFraming});
    Pass({SerialEvent::kReadable, {7, 8}, kLineOverrun});
    // Readable, but nothing was queued after all (EAGAIN): no read reaches the receiver.
    scripted->readFails = EAGAIN;
    Pass({SerialEvent::kReadable});
    scripted->readFails = 0;
    // The wall clock went back an hour after the start: the stamps follow the monotonic clock.
    const std::string at = " @" + std::to_string(1'000'000'000'000'000'000 + 5 * kMs);
    EXPECT_EQ(receiver.Calls(), (std::vector<std::string>{"read 1024" + at, "read 476" + at,
                                                          "errors 8", "read 2" + at, "errors 2"}));
}

TEST_F(SerialSourceTest, TheSourceEndsAloneWhenTheDeviceGoesOrAReadFails) {
    struct Case {
        const char* what;
        SerialEvent event;
        int queued;  // bytes that come with the event
        int readFails;
        std::string ended;
        bool endOfFile = false;
    } cases[] = {
        {"hang-up", SerialEvent::kHungUp, 0, 0, "ended 5 the device hung up"},
        {"end of file", SerialEvent::kReadable, 0, 0, "ended 5 the device hung up", true},
        {"read fails with EIO", SerialEvent::kReadable, 1, EIO, "ended 5 the device hung up"},
        {"read fails otherwise", SerialEvent::kReadable, 1, EBADF, "ended 9 read"},
    };
    for (const Case& c : cases) {
        SetUp();
        SetTicks({0});
        RecordingReceiver ends;
        SourceEnd error;
        ASSERT_TRUE(source->Start(ends, error));
        scripted->readFails = c.readFails;
        Step step{c.event};
        step.bytes.assign(static_cast<std::size_t>(c.queued), 0x11);
        step.endOfFile = c.endOfFile;
        scripted->Push(std::move(step));
        ASSERT_TRUE(WaitUntil([&] { return source->ended(); })) << c.what;
        EXPECT_EQ(ends.Calls(), std::vector<std::string>{c.ended}) << c.what;
        source->Stop();  // the thread has ended: joined at once
    }
}

TEST_F(SerialSourceTest, ASteadyStreamIsReadAfterEachSleepWithoutAWait) {
    SetTicks({0});
    Start();
    // Bytes come during each of the first three sleeps, then the line goes quiet.
    scripted->ArriveDuringSleeps({{1, 2}, {3}, {4, 5, 6}});
    Pass({SerialEvent::kReadable, {9}});
    EXPECT_EQ(scripted->Calls(),
              (std::vector<std::string>{"read", "wait", "read", "sleep", "read", "sleep", "read",
                                        "sleep", "read", "sleep", "read", "wait"}));
    const std::string at = " @" + std::to_string(1'000'000'000'000'000'000);
    EXPECT_EQ(receiver.Calls(), (std::vector<std::string>{"read 1" + at, "read 2" + at,
                                                          "read 1" + at, "read 3" + at}));
}

TEST_F(SerialSourceTest, StopEndsAWaitWithoutTellingTheReceiverAnything) {
    SetTicks({0});
    Start();
    Pass({SerialEvent::kReadable, {1}});
    source->Stop();
    EXPECT_TRUE(source->ended());
    EXPECT_EQ(receiver.Calls().size(), 1u);
    source->Stop();  // twice is fine
}

// A port whose read hangs in the driver until released, as a wedged USB adapter's can.
class HangingReadPort : public SerialPort {
  public:
    explicit HangingReadPort(std::atomic<bool>& destroyed) : m_destroyed(destroyed) {}
    ~HangingReadPort() override { m_destroyed.store(true); }
    SerialEvent Wait() override {
        return m_aborted.load() ? SerialEvent::kAborted : SerialEvent::kReadable;
    }
    int Read(uint8_t* buffer, int size) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inRead = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        const std::vector<uint8_t> frame = DemoFrames(0, 1);
        const int n = std::min(size, static_cast<int>(frame.size()));
        std::copy(frame.begin(), frame.begin() + n, buffer);
        return n;
    }
    uint32_t TakeLineErrors() override { return 0; }
    bool Sleep(int) override { return !m_aborted.load(); }
    void Abort() override { m_aborted.store(true); }  // the thread inside Read sees it later
    SerialFailure failure() const override { return {}; }

    bool WaitInRead() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_inRead; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

  private:
    std::atomic<bool>& m_destroyed;
    std::atomic<bool> m_aborted{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inRead = false;
    bool m_released = false;
};

TEST(SerialSource, AStopUnderAStuckDriverCallIsBoundedAndTheReaderReachesNothingAfterIt) {
    std::atomic<bool> destroyed{false};
    auto port = std::make_unique<HangingReadPort>(destroyed);
    HangingReadPort* hanging = port.get();
    RecordingReceiver receiver;
    auto source = std::make_unique<SerialSource>(std::move(port));
    SourceEnd error;
    ASSERT_TRUE(source->Start(receiver, error));
    ASSERT_TRUE(hanging->WaitInRead());
    const auto before = std::chrono::steady_clock::now();
    source.reset();  // stops: the reader is left inside its read
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // The read returns a whole frame into a source that is gone; nothing reaches the receiver.
    hanging->Release();
    ASSERT_TRUE(WaitUntil([&] { return destroyed.load(); }));  // the left reader ended
    EXPECT_TRUE(receiver.Calls().empty());
}

}  // namespace
