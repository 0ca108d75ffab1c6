// The port connection end to end: a pseudo-terminal mapped to COMn, CommInit, the reader
// thread and the link, into a recording sink and window.
#include "comm/comm_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "comm/port_advice.h"
#include "link/dash_link.h"
#include "tests/comm/comm_fakes.h"
#include "tools/simulate_stream.h"

namespace {

std::string OpenedLines(const char* name) { return std::string("opened ") + name; }

// The log CommInit(3) must write on the pseudo-terminal, compared as a whole vector, so a line
// added, dropped or moved in the open path fails the clean-stream test.
const std::vector<std::string> kOpenLog = {
    "opened COM3:",
    "rx queue (default): current 4096, max 4096",
    "tx queue (default): current 0, max 0",
    "changing rx,tx queue size failed",
    "rx queue (after set): current 4096, max 4096",
    "tx queue (after set): current 0, max 0",
    "created comm-event thread",
};

// Counts the waits CommShutdown logged. The prefix stops at the opening bracket, so whatever
// follows it in the line does not matter. The tests expect 0 when the reader ends in time and 5
// when it is given up.
int Waiting(RecordingHost& host) {
    int n = 0;
    for (const auto& line : host.Lines()) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test;
        // its bool adds 0 or 1.
        n += line.rfind("CommShutdown: waiting for comm-event thread (", 0) == 0;
    }
    return n;
}

// Everything a window has: config folder with COM3 on a pty, boxes, trace, sink and link.
class CommPortTest : public ::testing::Test {
  protected:
    // The mapping has to exist before a test calls CommInit(3), and the link is initialised before
    // any reader thread can feed it.
    void SetUp() override {
        home.MapPort(3, pty.path());
        link.Init();
    }

    // Feeds the same bytes straight into a second link: what the port path must reproduce.
    static std::vector<std::string> ReferenceEvents(const std::vector<uint8_t>& bytes) {
        RecordingSink referenceSink;
        DashLink reference(referenceSink);
        reference.Init();
        // The whole stream goes in as one call here, while the port path gets it in whatever
        // pieces the reads return. Equal events therefore also show that the result does not
        // depend on where the reads split the frames.
        reference.RxProcessBytes(static_cast<int>(bytes.size()), bytes.data());
        return referenceSink.Events();
    }

    // Declaration order matters: link is built on sink, so sink comes first. A test's own CommPort
    // is a local of the test body and is destroyed before these members, which its reader thread
    // uses.
    TempConfigHome home;
    Pty pty;
    ScriptedBoxes boxes;
    TraceCapture trace;
    RecordingSink sink;
    DashLink link{sink};
    RecordingHost host;
};

TEST_F(CommPortTest, EveryFrameOfACleanStreamArrives) {
    CommPort comm(link, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);
    EXPECT_EQ(host.Lines(), kOpenLog);
    EXPECT_EQ(comm.port(), 3);
    // The menu item for COMn is 32775 + n - 1, so COM3 gives 32777 within the run 32775 to 32778.
    EXPECT_EQ(host.menu.Calls().back(), "radio 32775 32778 32777");

    const uint64_t frames = 2000;
    const std::vector<uint8_t> bytes = DemoFrames(0, frames);
    ASSERT_TRUE(pty.Write(bytes));
    // Write returns once the bytes are in the pseudo-terminal, not once they are decoded. The
    // reader runs on its own thread, so the counters are checked only after this wait.
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == static_cast<int>(frames); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(link.Stat(kStatRxAttn), static_cast<int>(frames));
    for (int which : {kStatBadCk, kStatRunt, kStatWrongPkt, kStatCommErr}) {
        EXPECT_EQ(link.Stat(which), 0) << which;
    }
    EXPECT_LE(link.Stat(kStatRxLenPk), 1024);
    EXPECT_EQ(sink.Events(), ReferenceEvents(bytes));

    // Drops the lines of the open, so the comparison after the shutdown sees the shutdown's own
    // output alone.
    host.Clear();
    comm.CommShutdown();
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"closing currently open comm port"});
    EXPECT_EQ(comm.reader().state.load(), 2);
    // One open and one shutdown leave the generation at 1; a shutdown that finds no port leaves it
    // at 0, as ShutdownWithNoPortLogsNothingAndClearsTheMenu checks.
    EXPECT_EQ(comm.reader().generation.load(), 1);
    EXPECT_EQ(comm.port(), 0);
    const std::string traced = trace.Text();
    EXPECT_NE(traced.find("CommEventHandler started\n"), std::string::npos);
    EXPECT_NE(traced.find("CommEventHandler exit\n"), std::string::npos);
}

TEST_F(CommPortTest, InjectedFaultsCostWhatTheSenderExpects) {
    StreamOptions options;
    options.drop = 0.03;
    options.corrupt = 0.03;
    options.noise = 0.05;
    options.repeat = 0.03;
    // A fixed seed makes the same faults fall on the same frames in each run, so a failure can be
    // repeated.
    options.seed = 11;
    FrameStream stream(options);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1500; ++i) stream.Next(bytes);
    const StreamTally& t = stream.tally();
    // The product is above zero only if each of the four faults happened at least once. Without
    // this check a stream that lacked one kind would pass without testing it.
    ASSERT_GT(t.dropped * t.corrupted * t.noiseBursts * t.repeated, 0u);

    CommPort comm(link, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);
    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(WaitUntil(
        [&] {
            // These three counters together must account for the frames written; runts are counted
            // apart and stay out of the sum. Waiting on the sum ends the wait even if frames land
            // in the wrong counter, and the separate checks below then show which one is off.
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

TEST_F(CommPortTest, SwitchingPortsWhileFramesStream) {
    // Declared before comm, so comm is destroyed first and its reader is done with this device
    // before the pseudo-terminal closes.
    Pty second;
    home.MapPort(2, second.path());
    CommPort comm(link, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);

    std::atomic<bool> stop{false};
    std::thread writer([&] { pty.Write(DemoFrames(0, 3000), &stop); });
    // Switching after 300 of the 3000 frames puts the change in the middle of the traffic rather
    // than before or after it.
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) >= 300; }));

    host.Clear();
    ASSERT_EQ(comm.CommInit(2), 1);  // the first stream is still flowing
    // Nobody reads the first pseudo-terminal after the switch, so its queue can fill up and Write
    // would keep waiting. Raising the flag lets it return; without that the join could hang.
    stop = true;
    writer.join();
    const std::vector<std::string> lines = host.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "closing currently open comm port");
    EXPECT_EQ(lines[1], OpenedLines("COM2:"));
    EXPECT_EQ(host.menu.Calls().back(), "radio 32775 32778 32776");

    // The old reader is gone: from here on only COM2's frames count.
    const int attn = link.Stat(kStatRxAttn);
    // Both counters are sampled after CommInit(2) has returned and before anything is written to
    // the second device, so whatever is added from here on must come from COM2.
    const int ok = link.Stat(kStatRxOk);
    ASSERT_TRUE(second.Write(DemoFrames(5000, 200)));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxAttn) == attn + 200; }));
    // Frame 5000 does not follow the last frame taken from COM3, so it may be refused. Of the 200
    // frames, 199 or 200 are then accepted.
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) >= ok + 199; }));
    // Only the first frame of the new port may be refused, as out of sequence.
    EXPECT_LE(link.Stat(kStatRxOk), ok + 200);
    // A value of 2 would mean that the old and the new reader had been drawing at the same moment.
    EXPECT_EQ(sink.maxInside(), 1);
}

TEST_F(CommPortTest, ShutdownWithNoPortLogsNothingAndClearsTheMenu) {
    CommPort comm(link, host, nullptr);
    comm.CommShutdown();
    EXPECT_TRUE(host.Lines().empty());
    EXPECT_EQ(comm.reader().generation.load(), 0);
    // Clearing unchecks the four items one by one, because a radio call would have to mark one of
    // them.
    EXPECT_EQ(host.menu.Calls(), (std::vector<std::string>{"check 32775 0", "check 32776 0",
                                                           "check 32777 0", "check 32778 0"}));
}

TEST_F(CommPortTest, AMissingDeviceShowsItsErrorAndLeavesNoPortOpen) {
    home.MapPort(9, home.root() + "/no-such-device");
    CommPort comm(link, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);
    // Forgets the mark and the log lines of the successful open, so the checks below see only what
    // the failed open did.
    host.menu.Clear();
    host.Clear();

    EXPECT_EQ(comm.CommInit(9), 0);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "Failed to open COM9 -\n\nNo such file or directory\nDevice " + home.root() +
                  "/no-such-device, error #2.\n" + PortOpenAdvice(ENOENT)});
    EXPECT_EQ(comm.lastError(), ENOENT);
    EXPECT_EQ(comm.port(), 0);
    EXPECT_EQ(comm.record().hPort, nullptr);
    EXPECT_EQ(comm.record().EventThd, nullptr);
    // The open port is closed before the new one is tried, so a failed switch ends with no port
    // open instead of falling back to COM3. No "opened" line may follow.
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"closing currently open comm port"});
    for (const std::string& call : host.menu.Calls()) {
        EXPECT_EQ(call.rfind("check ", 0), 0u) << call;  // only clearing, never a mark
    }
    // COM3 was given back: it opens again.
    EXPECT_EQ(comm.CommInit(3), 1);
}

TEST_F(CommPortTest, ALinkToSomethingThatIsNoSerialDeviceSaysSoAndShowsThePath) {
    const std::string file = home.root() + "/settings.txt";
    std::ofstream(file) << "not a tty";
    const std::string fifo = home.root() + "/fifo";
    // Nobody has the FIFO open for writing, and a plain blocking open for reading would wait for a
    // writer. CommInit must come back with an error instead of hanging here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CommPort comm(link, host, nullptr);
    // Three things that open but are no terminal: a regular file, a character device and a FIFO.
    // Each must end in the same ENOTTY box.
    for (const std::string& target : {file, std::string("/dev/null"), fifo}) {
        home.MapPort(5, target);
        EXPECT_EQ(comm.CommInit(5), 0) << target;
        ASSERT_FALSE(boxes.Texts().empty());
        // The box names the resolved device on one line and the link's target as it was mapped on
        // another. The two differ if the temporary folder is reached through a symbolic link. With
        // a null buffer realpath allocates the result, so it is freed here.
        char* resolved = ::realpath(target.c_str(), nullptr);
        ASSERT_NE(resolved, nullptr);
        const std::string device = resolved;
        std::free(resolved);
        EXPECT_EQ(boxes.Texts().back(),
                  "Failed to open COM5 -\n\nInappropriate ioctl for device\nDevice " + device +
                      ", error #" + std::to_string(ENOTTY) + ".\n" + home.root() +
                      "/orvane/ports/COM5 \u2192 " + target +
                      " is not a serial device: choose one with CommPort > Choose Device...");
        EXPECT_EQ(comm.port(), 0);
        EXPECT_EQ(comm.record().hPort, nullptr);
    }
}

TEST_F(CommPortTest, ABusyDeviceNamesItselfAndTheOtherProgramAndAQuietOpenShowsNoBox) {
    // Holds the device through the same layer CommInit uses, which is what makes the next open
    // fail with EBUSY.
    const SerialHandle otherProgram = OpenSerialPort(pty.path().c_str());
    ASSERT_NE(otherProgram, nullptr);
    CommPort comm(link, host, nullptr);
    EXPECT_EQ(comm.CommInit(3), 0);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Failed to open COM3 -\n\nDevice or resource busy\nDevice " +
                                       pty.path() + ", error #16.\n" + PortOpenAdvice(EBUSY)});
    // A quiet open fails with the same return value and the same lastError; the box count staying
    // at 1 shows that only the message is left out.
    EXPECT_EQ(comm.CommInit(3, CommPort::Failures::kQuiet), 0);
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(comm.lastError(), EBUSY);
    otherProgram->Close();
    EXPECT_EQ(comm.CommInit(3, CommPort::Failures::kQuiet), 1);
    EXPECT_EQ(comm.lastError(), 0);
    EXPECT_EQ(comm.devicePath(), pty.path());
}

TEST(PortOpenAdvice, TellsWhatToDoAboutTheCommonCauses) {
    struct Case {
        int error;
        const char* advice;
    };
    // EIO stands for the errors without advice: the function returns null for it, not an empty
    // text.
    const Case cases[] = {
        {ENOENT, "No such device: plug it in, or choose one with CommPort > Choose Device..."},
        {EACCES,
         "No permission: add yourself to the dialout group (sudo usermod -aG dialout $USER), "
         "then log in again."},
        {EBUSY, "Another program has the port open: close it there, then choose the port again."},
        {EIO, nullptr},
    };
    for (const Case& c : cases) {
        const char* advice = PortOpenAdvice(c.error);
        // A std::string must not be built from a null pointer, so null becomes "(none)" on both
        // sides of the comparison.
        EXPECT_EQ(advice != nullptr ? std::string(advice) : "(none)",
                  c.advice != nullptr ? c.advice : "(none)")
            << c.error;
    }
}

TEST_F(CommPortTest, TheReaderEndsWhenThePeerClosesThePty) {
    CommPort comm(link, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);
    ASSERT_TRUE(pty.Write(DemoFrames(0, 10)));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 10; }));
    pty.Hangup();
    // State 2 is reached here without CommShutdown: the reader ends on its own when waiting on the
    // device fails.
    ASSERT_TRUE(WaitUntil([&] { return comm.reader().state.load() == 2; }));
    EXPECT_NE(trace.Text().find("CommEventHandler: WaitCommEvent failed, gle=5\n"),
              std::string::npos);
    EXPECT_EQ(comm.port(), 3);  // still open until the next shutdown
    EXPECT_TRUE(comm.ReaderStopped());

    host.Clear();
    comm.CommShutdown();
    // With the reader already ended there is nothing to wait for, so no waiting line may appear
    // next to the closing one.
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"closing currently open comm port"});
}

// A sink that hands its field updates to the window's thread, as the dashboard does.
class HandOffSink : public RecordingSink {
  public:
    explicit HandOffSink(UiCallQueue& queue) : m_queue(queue) {}
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override {
        // The arguments live on the reader's stack and the queue gets only their address. That
        // holds because Call blocks until the window's side has run the function.
        struct Args {
            HandOffSink* self;
            int id;
            unsigned value;
            bool isSigned;
        } args{this, id, value, isSigned};
        // Counted before the hand-off, so the test can see a request while the reader is still
        // blocked in it. The other counter, ran, goes up only after the update has been made.
        ++posted;
        m_queue.Call(
            [](void* c) {
                auto* a = static_cast<Args*>(c);
                // The qualified name calls the base version directly. A plain virtual call would
                // come back to this override and post the update again without end.
                a->self->RecordingSink::SetDlgItemInt(a->id, a->value, a->isSigned);
                ++a->self->ran;
            },
            &args);
    }
    std::atomic<int> posted{0};
    std::atomic<int> ran{0};

  private:
    UiCallQueue& m_queue;
};

TEST_F(CommPortTest, ShutdownServesAReaderBlockedOnTheWindowThread) {
    UiCallQueue uiCalls;  // this thread is the window's thread, and it never drains
    HandOffSink handOff(uiCalls);
    DashLink handOffLink(handOff);
    handOffLink.Init();
    // The setting is global and shared with other tests, so its old value is kept and put back
    // after the reader has ended.
    const int32_t savedSkip = g_skipFrames.load();
    g_skipFrames = 0;  // every accepted packet updates fields
    CommPort comm(handOffLink, host, &uiCalls);
    ASSERT_EQ(comm.CommInit(3), 1);

    std::atomic<bool> stop{false};
    std::thread writer([&] { pty.Write(DemoFrames(0, 2000), &stop); });
    ASSERT_TRUE(WaitUntil([&] { return handOff.posted.load() > 0; }));
    // The reader is now blocked in a hand-off that only CommShutdown's wait serves.
    host.Clear();
    // If the shutdown merely waited for the thread, each would wait for the other: the reader for
    // its queued update, this thread for the reader's end. Waiting lines would then be logged,
    // which the count of 0 below rules out.
    comm.CommShutdown();
    stop = true;
    writer.join();
    g_skipFrames = savedSkip;

    EXPECT_EQ(Waiting(host), 0);  // ended within the first wait
    EXPECT_EQ(comm.reader().state.load(), 2);
    EXPECT_EQ(handOff.ran.load(), handOff.posted.load());  // no request lost
    EXPECT_GT(handOff.ran.load(), 0);
}

// Keeps every read it is handed, as the recorder would.
class RecordingTap : public ReadTap {
  public:
    void OnRead(const uint8_t* bytes, uint32_t count, int64_t unixTimeNs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        m_reads.push_back(count);
        // Once a read is stamped earlier than the one before it, the flag stays false. Equal times
        // are accepted.
        m_ordered = m_ordered && unixTimeNs >= m_lastTime;
        m_lastTime = unixTimeNs;
    }
    std::vector<uint8_t> Bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    std::vector<uint32_t> Reads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }
    bool Ordered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Also false when no read has come at all, since the last time then still has its starting
        // value 0.
        return m_ordered && m_lastTime > 0;
    }

  private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_reads;
    int64_t m_lastTime = 0;
    bool m_ordered = true;
};

TEST_F(CommPortTest, AReadTapSeesEveryReadAsTheLinkDoes) {
    CommPort comm(link, host, nullptr);
    RecordingTap tap;
    // Set before the port opens, so that the first read is not missed.
    comm.SetReadTap(&tap);
    ASSERT_EQ(comm.CommInit(3), 1);
    const std::vector<uint8_t> bytes = DemoFrames(0, 300);
    ASSERT_TRUE(pty.Write(bytes));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 300; }));
    // Compared as soon as the link has counted 300 frames, so the tap must have been given a read
    // by the time the link has dealt with it.
    EXPECT_EQ(tap.Bytes(), bytes);
    const std::vector<uint32_t> reads = tap.Reads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back(), static_cast<uint32_t>(link.Stat(kStatRxLen)));
    EXPECT_TRUE(tap.Ordered());

    // The tap is declared after comm and so is destroyed before it. Taking it off while the reader
    // runs tests the change itself and leaves comm no pointer to a dead object.
    comm.SetReadTap(nullptr);
    // Frames 300 to 309 continue the sequence, so all ten are accepted and the count reaches 310,
    // while the tap must still hold just the first 300 frames.
    ASSERT_TRUE(pty.Write(DemoFrames(300, 10)));
    ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 310; }));
    EXPECT_EQ(tap.Bytes().size(), bytes.size());
    comm.CommShutdown();
}

// A sink whose LED drawing can be held shut, standing for a reader stuck in the window.
class GatedSink : public RecordingSink {
  public:
    void SetLed(int id, int nColor) override {
        // Entered before the gate, so a thread held there already counts as inside. A second
        // reader arriving meanwhile would raise the maximum to 2.
        Enter();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_shut) ++held;
            // The wait gives up the lock while it sleeps, which is what lets Open take it and lift
            // the gate.
            m_changed.wait(lock, [this] { return !m_shut; });
        }
        RecordingSink::SetLed(id, nColor);
        Leave();
    }
    void Shut() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shut = true;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shut = false;
        m_changed.notify_all();
    }
    int maxConcurrent() const { return m_max.load(); }
    std::atomic<int> held{0};

  private:
    void Enter() {
        const int now = ++m_inside;
        int seen = m_max.load();
        // Raises the maximum without a lock. When another thread changes m_max first, the failed
        // exchange reloads seen and the test is repeated; with now 2 and seen 1 it stores 2, and
        // with seen already 2 it stops.
        while (now > seen && !m_max.compare_exchange_weak(seen, now)) {
        }
    }
    void Leave() { --m_inside; }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shut = false;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_max{0};
};

TEST_F(CommPortTest, AGivenUpReaderNeverRunsBesideTheNextOne) {
    Pty second;
    home.MapPort(2, second.path());
    GatedSink gated;
    DashLink gatedLink(gated);
    gatedLink.Init();
    CommPort comm(gatedLink, host, nullptr);
    ASSERT_EQ(comm.CommInit(3), 1);
    ASSERT_TRUE(pty.Write(DemoFrames(0, 50)));
    ASSERT_TRUE(WaitUntil([&] { return gatedLink.Stat(kStatRxOk) == 50; }));

    gated.Shut();
    ASSERT_TRUE(pty.Write(DemoFrames(50, 20)));
    // One held call means the reader is stuck inside the sink, so the shutdown below cannot end it
    // in time.
    ASSERT_TRUE(WaitUntil([&] { return gated.held.load() == 1; }));
    host.Clear();
    comm.CommShutdown();  // five waits, then the reader is given up
    EXPECT_EQ(Waiting(host), 5);
    // The record is cleared although the old thread is still alive, which is what allows the next
    // CommInit to open another port.
    EXPECT_EQ(comm.record().hPort, nullptr);
    EXPECT_EQ(comm.record().EventThd, nullptr);

    ASSERT_EQ(comm.CommInit(2), 1);
    const int attn = gatedLink.Stat(kStatRxAttn);
    ASSERT_TRUE(second.Write(DemoFrames(70, 100)));
    gated.Open();  // the old reader finishes its pass, then leaves
    // At least, not exactly, 100 more: the old reader may still add frames of its interrupted pass
    // after the count was taken.
    ASSERT_TRUE(WaitUntil([&] { return gatedLink.Stat(kStatRxAttn) >= attn + 100; }));
    EXPECT_EQ(gated.maxConcurrent(), 1);
    // The 50 frames from before the gate, plus the 100 new ones less one that may be refused as
    // out of sequence.
    EXPECT_GE(gatedLink.Stat(kStatRxOk), 50 + 99);
}

// A port whose read hangs in the driver until released, as a wedged USB adapter's can.
class HangingReadPort : public SerialPort {
  public:
    bool GetCommProperties(COMMPROP*) override { return false; }
    bool SetupComm(uint32_t, uint32_t) override { return true; }
    bool SetCommState(const DCB&) override { return true; }
    bool SetCommTimeouts(const COMMTIMEOUTS&) override { return true; }
    bool SetCommMask(uint32_t) override { return true; }
    // Reports received data at once, and ClearCommError then announces one frame's length, so the
    // reader goes straight on into ReadFile, where it hangs.
    bool WaitCommEvent(uint32_t* events) override {
        *events = EV_RXCHAR;
        return true;
    }
    bool ClearCommError(uint32_t* errors, COMSTAT* status) override {
        *errors = 0;
        *status = COMSTAT{static_cast<uint32_t>(m_frame.size()), 0};
        return true;
    }
    bool ReadFile(void* buffer, uint32_t count, uint32_t* read) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Tells WaitInRead that the reader has arrived, then sleeps until Release. One condition
        // variable serves both directions, each side waiting on its own flag. The released flag is
        // never lowered, so later reads return at once.
        m_inRead = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        *read = std::min<uint32_t>(count, static_cast<uint32_t>(m_frame.size()));
        std::copy(m_frame.begin(), m_frame.begin() + *read, static_cast<uint8_t*>(buffer));
        return true;
    }
    bool PurgeComm(uint32_t) override { return true; }
    // Closing does not wake a pending read, so the reader cannot be ended by closing the port and
    // has to be given up.
    bool Close() override { return true; }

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
    const std::vector<uint8_t> m_frame = DemoFrames(0, 1);
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inRead = false;
    bool m_released = false;
};

// Kept at file level because the opener is a plain function and cannot carry the port along. The
// test can then release the same object the reader hangs in.
std::shared_ptr<HangingReadPort> s_hangingPort;
SerialHandle OpenHanging(const char*) { return s_hangingPort; }

TEST_F(CommPortTest, AReaderGivenUpInADriverCallOutlivesItsWindowWithoutTouchingIt) {
    s_hangingPort = std::make_shared<HangingReadPort>();
    {
        // Queue and window both live in this inner block, so both are gone before the read is
        // released.
        UiCallQueue uiCalls;
        auto window = std::make_unique<CommPort>(link, host, &uiCalls);
        window->SetPortOpener(&OpenHanging);
        ASSERT_EQ(window->CommInit(3), 1);
        ASSERT_TRUE(s_hangingPort->WaitInRead());
        window.reset();  // gives the reader up, then leaves it stuck
    }
    EXPECT_EQ(Waiting(host), 5);
    s_hangingPort->Release();  // the read returns a whole frame into a window that is gone
    // The exit line shows that the reader got through the code after its read. Checking the zero
    // counts earlier would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return trace.Contains("CommEventHandler exit\n"); }));
    // The link and the sink belong to the fixture and are still alive, so a frame delivered late
    // would show up here. Zero means the reader dropped what the read returned.
    EXPECT_EQ(link.Stat(kStatRxAttn), 0);
    EXPECT_EQ(link.Stat(kStatRxLen), 0);
    EXPECT_TRUE(sink.Events().empty());
    // Lets go of the file-level reference, so the port does not stay on into later tests.
    s_hangingPort.reset();
}

TEST(CheckMenuRange, MarksOneItemOrClearsTheRun) {
    struct Case {
        int n;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"radio 32775 32778 32775"}},
        {4, {"radio 32775 32778 32778"}},
        {7, {"radio 32775 32778 32781"}},  // outside the run: the menu marks nothing
        {0, {"check 32775 0", "check 32776 0", "check 32777 0", "check 32778 0"}},
        {-2, {"check 32775 0", "check 32776 0", "check 32777 0", "check 32778 0"}},
    };
    for (const Case& c : cases) {
        RecordingMenu menu;
        // The item marked is 32775 + n - 1, so n = 4 gives 32778 and n = 7 gives 32781. Zero and
        // negative numbers clear the four items instead.
        CommPort::CheckMenuRange(&menu, c.n, 4, 32775);
        EXPECT_EQ(menu.Calls(), c.calls) << c.n;
    }
    CommPort::CheckMenuRange(nullptr, 2, 4, 32775);  // no menu: nothing happens
}

}  // namespace
