// The reader's passes against a scripted port and a fake clock: what each kind of event
// does, the 1024-byte read limit, the order of data and error handling, and the pacing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "comm/comm_port.h"
#include "comm/comm_reader.h"
#include "link/dash_link.h"
#include "tests/comm/comm_fakes.h"

namespace {

// One wait's outcome: the events it reports, line errors and bytes that arrive with it.
struct Step {
    uint32_t events;
    uint32_t errors = 0;
    std::vector<uint8_t> bytes = {};
};

class ScriptedPort : public SerialPort {
  public:
    bool GetCommProperties(COMMPROP*) override { return false; }
    bool SetupComm(uint32_t, uint32_t) override { return true; }
    bool SetCommState(const DCB&) override { return acceptState; }
    bool SetCommTimeouts(const COMMTIMEOUTS&) override { return true; }
    bool SetCommMask(uint32_t mask) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mask = mask;
        m_changed.notify_all();
        return true;
    }
    bool WaitCommEvent(uint32_t* events) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_steps.empty() || m_mask == 0 || m_closed; });
        *events = 0;
        if (m_closed) return false;
        if (m_mask == 0) return true;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_queue.insert(m_queue.end(), step.bytes.begin(), step.bytes.end());
        m_errors |= step.errors;
        *events = step.events;
        return true;
    }
    bool ClearCommError(uint32_t* errors, COMSTAT* status) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        *errors = m_errors;
        m_errors = 0;
        status->cbInQue = static_cast<uint32_t>(m_queue.size());
        status->cbOutQue = 0;
        return true;
    }
    bool ReadFile(void* buffer, uint32_t count, uint32_t* read) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        *read = std::min<uint32_t>(count, static_cast<uint32_t>(m_queue.size()));
        std::copy(m_queue.begin(), m_queue.begin() + *read, static_cast<uint8_t*>(buffer));
        m_queue.erase(m_queue.begin(), m_queue.begin() + *read);
        return true;
    }
    bool PurgeComm(uint32_t) override { return true; }
    bool Close() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
        return true;
    }

    void Push(Step step) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(std::move(step));
        m_changed.notify_all();
    }
    size_t Queued() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.size();
    }

    bool acceptState = true;

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_steps;
    std::deque<uint8_t> m_queue;
    uint32_t m_errors = 0;
    uint32_t m_mask = 0;
    bool m_closed = false;
};

std::shared_ptr<ScriptedPort> s_port;
SerialHandle OpenScripted(const char*) { return s_port; }

// The fake clock: ticks are handed out in order, sleeps recorded.
std::mutex s_clockMutex;
std::deque<uint32_t> s_ticks;
std::vector<uint32_t> s_sleeps;
uint32_t FakeTick() {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    if (s_ticks.empty()) return 0;
    const uint32_t t = s_ticks.front();
    s_ticks.pop_front();
    return t;
}
void FakeSleep(uint32_t ms) {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    s_sleeps.push_back(ms);
}
std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> lock(s_clockMutex);
    return s_sleeps;
}

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s_port = std::make_shared<ScriptedPort>();
        {
            std::lock_guard<std::mutex> lock(s_clockMutex);
            s_ticks.clear();
            s_sleeps.clear();
        }
        link.Init();
        comm.SetPortOpener(&OpenScripted);
        comm.SetClock(CommClock{&FakeTick, &FakeSleep});
    }
    void TearDown() override { s_port.reset(); }

    // Runs one scripted pass and waits until the reader has finished it.
    void Pass(Step step) {
        const int before = comm.reader().progress.load();
        s_port->Push(std::move(step));
        ASSERT_TRUE(WaitUntil([&] { return comm.reader().progress.load() == before + 1; }));
    }
    void SetTicks(std::initializer_list<uint32_t> ticks) {
        std::lock_guard<std::mutex> lock(s_clockMutex);
        s_ticks.assign(ticks);
    }

    ScriptedBoxes boxes;
    TraceCapture trace;
    RecordingSink sink;
    DashLink link{sink};
    RecordingHost host;
    CommPort comm{link, host, nullptr};
};

TEST(PacingPause, SleepsOutTheRestOf25Milliseconds) {
    struct Case {
        uint32_t previous, now, pause;
    } cases[] =
        {
            {1000, 1010, 15}, {1000, 1000, 25},     {1000, 1025, 0},
            {1000, 1030, 0},  {0xFFFFFFFEu, 3, 20}, {0, 5000, 0},
            {1000, 1024, 1},  {1030, 1000, 0},  // a tick that went backwards gives no pause
        };
    for (const Case& c : cases) {
        EXPECT_EQ(PacingPause(c.now, c.previous), c.pause) << c.previous << " -> " << c.now;
    }
}

TEST_F(ReaderTest, PacesDataPassesByTheirWakeTimes) {
    SetTicks({1000, 1010, 1010, 1035, 0xFFFFFFFEu, 3});
    ASSERT_EQ(comm.CommInit(5), 1);
    for (int i = 0; i < 6; ++i) Pass({EV_RXCHAR});
    // First pass: a whole tick since 0, no pause; then 10, 0, 25, far, and 5 across the wrap.
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{15, 25, 20}));
}

TEST_F(ReaderTest, EachEventKindDoesItsOwnPart) {
    SetTicks({100, 200, 300, 400, 500});
    ASSERT_EQ(comm.CommInit(5), 1);
    const std::vector<uint8_t> frames = DemoFrames(0, 60);  // 1560 bytes

    std::vector<uint8_t> first(frames.begin(), frames.begin() + 1500);
    Pass({EV_RXCHAR, 0, first});
    EXPECT_EQ(link.Stat(kStatRxLen), 1024);
    EXPECT_EQ(s_port->Queued(), 476u);
    EXPECT_EQ(link.Stat(kStatRxOk), 1024 / 26);

    Pass({EV_TXEMPTY});  // nothing read, nothing counted
    EXPECT_EQ(s_port->Queued(), 476u);
    EXPECT_EQ(link.Stat(kStatRxLen), 1024);

    // Data and a line error in one pass: the bytes are framed first, then the error counted.
    std::vector<uint8_t> rest(frames.begin() + 1500, frames.end());
    Pass({EV_RXCHAR | EV_ERR, CE_FRAME, rest});
    EXPECT_EQ(link.Stat(kStatRxLen), 476 + 60);
    EXPECT_EQ(link.Stat(kStatRxLenPk), 1024);
    EXPECT_EQ(link.Stat(kStatRxOk), 60);
    EXPECT_EQ(link.Stat(kStatCommErr), 1);
    EXPECT_NE(trace.Text().find("RxProcessError 8\n"), std::string::npos);

    // Errors cleared in a pass without EV_ERR are not counted.
    Pass({EV_RXCHAR, CE_OVERRUN});
    EXPECT_EQ(link.Stat(kStatCommErr), 1);
    EXPECT_EQ(link.Stat(kStatRxLen), 536);  // empty queue: no read
    EXPECT_EQ(comm.reader().progress.load(), 4);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ReaderTest, ARefusedLineSettingClosesThePortWithoutAWait) {
    s_port->acceptState = false;
    EXPECT_EQ(comm.CommInit(5), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Failed calling SetCommState() on COM5: -\n\n", 0), 0u);
    // Properties not available: their lines are left out.
    EXPECT_EQ(host.Lines(),
              (std::vector<std::string>{"opened COM5:", "changing rx,tx queue size succeeded",
                                        "closing currently open comm port"}));
    EXPECT_EQ(comm.record().EventThd, nullptr);
    EXPECT_EQ(comm.port(), 0);
    EXPECT_EQ(trace.Text().find("ASSERTION"), std::string::npos);
}

TEST_F(ReaderTest, AnEmptiedMaskEndsAReaderThatThePurgeDidNotWake) {
    ASSERT_EQ(comm.CommInit(5), 1);
    Pass({EV_RXCHAR});
    host.Clear();
    comm.CommShutdown();  // this port ignores purges: the mask emptied after the wait ends it
    // The waiting line is written after the mask is emptied, so the woken reader may already
    // have left its loop (state 2) or still be waiting (state 1).
    const std::vector<std::string> lines = host.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "closing currently open comm port");
    EXPECT_TRUE(lines[1] == "CommShutdown: waiting for comm-event thread (state=1,progress=1)." ||
                lines[1] == "CommShutdown: waiting for comm-event thread (state=2,progress=1).")
        << lines[1];
    EXPECT_EQ(comm.reader().state.load(), 2);
    EXPECT_EQ(comm.record().EventThd, nullptr);
}

}  // namespace
