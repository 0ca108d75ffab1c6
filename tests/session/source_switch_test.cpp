// The source switch and the parts that follow it: a table of source changes (ports, a remote
// stream, recordings, Back to Live, a device lost) against what the switch told, what the
// link's log, the kept sessions and the alarms saw; a recording's alarms on its own clock,
// where no seek and no pause fires anything and a seek into a real silence does, marked as
// the recording's; a recording opened while the port is being reopened; Choose Device that
// fails; seeks while the player runs; writers that must never replace the recording they read;
// a recording that changes while it plays.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_file.h"
#include "platform/port_names.h"
#include "session/alarm_recording.h"
#include "session/link_session.h"
#include "session/session_alarms.h"
#include "session/session_archive.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/port_doubles.h"
#include "tests/support/test_captures.h"
#include "tests/support/tool_process.h"
#include "tools/simulate_stream.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int64_t kSecond = 1'000'000'000;

const char* KindWord(SourceKind kind) {
    switch (kind) {
        case SourceKind::kPort:
            return "port";
        case SourceKind::kRemote:
            return "remote";
        case SourceKind::kRecording:
            return "recording";
        case SourceKind::kStream:
            return "stream";
        case SourceKind::kNone:
            break;
    }
    return "nothing";
}

std::string EventWord(const SourceEvent& e) {
    switch (e.kind) {
        case SourceEvent::Kind::kOpened:
            return std::string("opened ") + KindWord(e.source);
        case SourceEvent::Kind::kClosed:
            return std::string("closed ") + KindWord(e.source);
        case SourceEvent::Kind::kLost:
            return "lost";
        case SourceEvent::Kind::kBack:
            return "back";
        case SourceEvent::Kind::kJumped:
            return e.jump == SourceJump::Kind::kStart   ? "jumped to the start"
                   : e.jump == SourceJump::Kind::kPause ? "paused"
                                                        : "jumped";
        case SourceEvent::Kind::kFailed:
            return std::string("failed ") + KindWord(e.source);
    }
    return "?";
}

// The files of `folder`, sorted.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SourceSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home.MapPort(3, pty.path());
        session = std::make_unique<LinkSession>();
        session->SetDeviceSourceFactory([] { return std::make_unique<NoDevices>(); });
        session->SetSkipFrames(0);
        session->sources().Subscribe(
            [this](const SourceEvent& e) { told.push_back(EventWord(e)); });
        folder = TestTempFolder();
        session->archive().SetFolder(folder);
        session->alarmRecording().SetFolder(folder);
        session->alarmRecording().Configure(true, 1);
    }
    void TearDown() override { session.reset(); }

    bool Stream(Pty& to, uint64_t frames) {
        const int32_t before = session->link().Stat(kStatRxOk);
        if (!to.Write(DemoFrames(sent, frames))) return false;
        sent += frames;
        return QTest::qWaitFor(
            [&] {
                return session->link().Stat(kStatRxOk) >= before + static_cast<int32_t>(frames);
            },
            kWaitMs);
    }
    // A recording of `seconds` of the clean demo stream, with `pauses`.
    std::string Recording(const std::string& name, double seconds,
                          const std::vector<TestPause>& pauses = {}) {
        const std::string path = TestTempFolder() + "/" + name;
        reads = SimulatedReads(StreamOptions{}, seconds, pauses);
        EXPECT_TRUE(WriteTestCapture(path, reads));
        return path;
    }
    bool Open(const std::string& path) {
        const uint64_t jumps = told.size();
        std::string error;
        if (!session->OpenRecording(path, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return Landed(jumps);
    }
    // Waits until the switch told a jump after its `before`th event and nothing is pending.
    bool Landed(std::size_t before) {
        return QTest::qWaitFor(
            [&] {
                const CapturePlayer* player = session->playback().player();
                return player != nullptr && !player->status().pending &&
                       std::any_of(told.begin() + static_cast<std::ptrdiff_t>(before), told.end(),
                                   [](const std::string& e) {
                                       return e.rfind("jumped", 0) == 0 || e == "paused";
                                   });
            },
            kWaitMs);
    }
    bool SeekTo(int64_t timeNs) {
        const std::size_t before = told.size();
        session->playback().SeekTo(timeNs);
        return Landed(before);
    }
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        for (int row = 0; row < session->log().rowCount(); ++row)
            events.push_back(session->log().EventText(row));
        return events;
    }
    std::string Opened(int n, const std::string& device) {
        return "opened COM" + std::to_string(n) + " (" + device + ") at 19200 8N1";
    }
    // The alarm log's entries as "fired no-packet", in order.
    std::vector<std::string> AlarmEntries() {
        std::vector<std::string> entries;
        const AlarmLog& log = session->alarms().log();
        for (std::size_t i = 0; i < log.size(); ++i)
            entries.push_back(std::string(AlarmLogKindText(log.at(i).kind)) + " " +
                              log.at(i).ruleId);
        return entries;
    }

    TempConfigHome home;
    Pty pty;
    TraceCapture trace;
    std::unique_ptr<LinkSession> session;
    std::vector<std::string> told;
    std::string folder;
    std::vector<TestRead> reads;
    uint64_t sent = 0;
};

// Each change of source, and what everybody that follows the switch saw of it.
TEST_F(SourceSwitchTest, EverythingThatFollowsTheSwitchSeesEachSourceChange) {
    const std::string minute = Recording("review.pcap", 8);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> told;
        std::vector<std::string> logged;
        bool archiving;   // a port session is being kept
        bool alarmsOpen;  // "no packet" counts
        const char* status;
    };
    session->archive().SetEnabled(true);
    // Lines are compared from their start: a kept session's name holds the time.
    const std::string kept = "keeping this session in " + folder + "/COM3-";
    const Case cases[] = {
        {"a port opens",
         [&] { ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport)); },
         {"opened port"},
         {Opened(3, pty.path()), kept},
         true,
         true,
         "COM3 \u2192 "},
        {"a recording takes its place, opening no port",
         [&] { ASSERT_TRUE(Open(minute)); },
         {"closed port", "opened recording", "jumped to the start"},
         {"closed COM3", "playing " + minute},
         false,
         true,
         "paused review.pcap \u00b7 00:00.0"},
        {"Back to Live opens the port again",
         [&] { session->BackToLive(); },
         {"closed recording", "opened port"},
         {"stopped playing " + minute, Opened(3, pty.path()), kept},
         true,
         true,
         "COM3 \u2192 "},
        {"the device goes away",
         [&] {
             pty.Hangup();
             home.UnmapPort(3);
             ASSERT_TRUE(QTest::qWaitFor([&] { return session->portState() == PortState::kLost; },
                                         kWaitMs));
         },
         {"lost"},
         {"COM3 lost (the device hung up); reconnecting"},
         true,
         true,
         "device lost, reconnecting"},
        {"a recording opened while it is reopened ends the reopening",
         [&] { ASSERT_TRUE(Open(minute)); },
         {"closed port", "opened recording", "jumped to the start"},
         {"playing " + minute},
         false,
         true,
         "paused review.pcap"},
        {"played to its end, it stays the source",
         [&] {
             session->playback().SetSpeed(CapturePlayer::kFastest);
             session->playback().Play();
             ASSERT_TRUE(QTest::qWaitFor([&] { return session->playback().atEnd(); }, kWaitMs));
             ASSERT_TRUE(QTest::qWaitFor([&] { return told.back() == "paused"; }, kWaitMs));
         },
         {"paused"},
         {},
         false,
         true,
         "at the end review.pcap"},
        {"Back to Live finds the device gone: the port it was fails",
         [&] { session->BackToLive(); },
         {"closed recording", "failed port"},
         {"stopped playing " + minute,
          "COM3: Could not open /dev/ttyS2: No such file or directory."},
         false,
         false,
         "COM3 \u2192 /dev/ttyS2 \u00b7 failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t toldBefore = told.size();
        const std::size_t loggedBefore = static_cast<std::size_t>(session->log().rowCount());
        c.change();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(std::vector<std::string>(told.begin() + static_cast<std::ptrdiff_t>(toldBefore),
                                           told.end()),
                  c.told);
        const std::vector<std::string> events = Events();
        std::vector<std::string> logged(events.begin() + static_cast<std::ptrdiff_t>(loggedBefore),
                                        events.end());
        for (std::size_t i = 0; i < logged.size() && i < c.logged.size(); ++i) {
            if (logged[i].rfind(c.logged[i], 0) == 0) logged[i] = c.logged[i];
        }
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(session->archive().running(), c.archiving);
        EXPECT_EQ(session->alarms().sourceOpen(), c.alarmsOpen);
        EXPECT_NE(session->statusText().find(c.status), std::string::npos) << session->statusText();
    }
    // One kept session per port session: the one before the recording, the one after it.
    int sessions = 0;
    for (const std::string& name : Files(folder)) sessions += name.rfind("COM3-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(sessions, 2);
}

// The same with a remote stream watched before the recording.
TEST_F(SourceSwitchTest, BackToLiveWatchesTheRemoteStreamThatWasLive) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttClientOptions client;
    std::string error;
    ASSERT_TRUE(ParseBrokerUrl(broker.url(), client.broker, error)) << error;
    RemotePublisher publisher;
    PublisherOptions share;
    share.client = client;
    share.name = "1234";
    ASSERT_TRUE(publisher.Start(share, error)) << error;
    RemoteSourceOptions watch;
    watch.client = client;
    watch.name = "1234";
    ASSERT_TRUE(session->OpenRemote(watch, error)) << error;
    const std::string minute = Recording("remote-review.pcap", 4);
    ASSERT_TRUE(Open(minute));
    EXPECT_FALSE(session->watchingRemote());
    EXPECT_EQ(session->markedPort(), 0);
    session->BackToLive();
    EXPECT_TRUE(session->watchingRemote());
    const std::vector<std::string> expected = {"opened remote",    "closed remote",
                                               "opened recording", "jumped to the start",
                                               "closed recording", "opened remote"};
    EXPECT_EQ(told, expected);
    const std::string title = "remote 1234 @ 127.0.0.1:" + std::to_string(broker.port());
    const std::vector<std::string> logged = {"watching " + title, "closed " + title,
                                             "playing " + minute, "stopped playing " + minute,
                                             "watching " + title};
    // The stream's own states ("remote ...: connecting") are the status line's moments.
    std::vector<std::string> events = Events();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const std::string& e) { return e.rfind(title + ":", 0) == 0; }),
                 events.end());
    EXPECT_EQ(events, logged);
    publisher.Stop();
}

// A recording's alarms run on its clock: a seek or a pause fires nothing, a seek into a real
// silence finds the alarm that holds there, with the time it fired in the recording, and
// playing across the silence fires it once. None of it is notified or recorded.
TEST_F(SourceSwitchTest, AReviewsAlarmsFollowTheRecordingsClockAndNoJump) {
    // 30 s of a clean stream with 5 s without reads from 20 s on; the default rules.
    const std::string path = Recording("silence.pcap", 30, {{20, 5}});
    ASSERT_TRUE(Open(path));
    const int64_t first = reads.front().unixTimeNs;
    int64_t lastBefore = first;
    for (const TestRead& read : reads) {
        if (read.unixTimeNs < first + 20 * kSecond) lastBefore = read.unixTimeNs;
    }
    RecordingPlayback& playback = session->playback();
    struct Case {
        const char* name;
        std::function<void()> move;
        std::vector<std::string> active;  // rule ids active afterwards
        std::vector<std::string> logged;  // what the alarm log gained
    };
    const Case cases[] = {
        {"Shift+Right while paused",
         [&] { ASSERT_TRUE(SeekTo(playback.positionNs() + 10 * kSecond)); },
         {},
         {}},
        {"End", [&] { ASSERT_TRUE(SeekTo(playback.lastNs())); }, {}, {}},
        {"Home", [&] { ASSERT_TRUE(SeekTo(playback.firstNs())); }, {}, {}},
        {"into the silence",
         [&] { ASSERT_TRUE(SeekTo(first + 23 * kSecond)); },
         {"no-packet"},
         {"Fired no-packet"}},
        {"paused there",
         [&] {
             playback.Play();
             const std::size_t before = told.size();
             playback.Pause();
             ASSERT_TRUE(Landed(before));
         },
         {"no-packet"},
         {}},
        {"back before it",
         [&] { ASSERT_TRUE(SeekTo(first + 12 * kSecond)); },
         {},
         {"Ended no-packet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = session->alarms().log().size();
        c.move();
        if (::testing::Test::HasFatalFailure()) return;
        // Paused, the recording's clock stands: whatever the timer does, nothing more fires.
        for (int look = 0; look < 3; ++look)
            session->alarms().OnClock(session->sources().StreamNow());
        EXPECT_EQ(session->sources().SteadyTimeOf(first + 29 * kSecond), -1);
        std::vector<std::string> active;
        for (const ActiveAlarm& a : session->alarms().active())
            active.push_back(session->alarms().rules()[static_cast<std::size_t>(a.ruleIndex)].id);
        EXPECT_EQ(active, c.active);
        const std::vector<std::string> entries = AlarmEntries();
        EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before),
                                           entries.end()),
                  c.logged);
    }
    // The one fired in the silence is the recording's, at its moment in it.
    const AlarmLog& log = session->alarms().log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log.at(0).unixTimeNs, lastBefore + 2 * kSecond);
    EXPECT_EQ(log.at(0).recording, "silence.pcap");

    // Played across the silence: fired once when playing reaches it, on the recording's clock.
    const std::size_t before = log.size();
    ASSERT_TRUE(SeekTo(first + 17 * kSecond));
    playback.SetSpeed(4);
    playback.Play();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return playback.positionNs() > first + 27 * kSecond; }, kWaitMs));
    playback.Pause();
    std::vector<std::string> played;
    for (std::size_t i = before; i < log.size(); ++i) {
        played.push_back(std::string(AlarmLogKindText(log.at(i).kind)) + " " + log.at(i).ruleId);
        if (log.at(i).kind == AlarmLogEntry::Kind::kFired) {
            EXPECT_EQ(log.at(i).unixTimeNs, lastBefore + 2 * kSecond);
            EXPECT_EQ(log.at(i).recording, "silence.pcap");
        }
    }
    EXPECT_EQ(played, (std::vector<std::string>{"Fired no-packet", "Cleared no-packet"}));
    // Record on alarm is on, and made no file of the review.
    EXPECT_TRUE(Files(folder).empty());
}

// Choose Device with a device that cannot be opened: the port that works stays open, its
// link as it was, and the stream goes on.
TEST_F(SourceSwitchTest, AFailedChoiceOfDeviceLeavesTheWorkingPortOpen) {
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    ASSERT_TRUE(Stream(pty, 20));
    QSignalSpy failures(session.get(), &LinkSession::openFailed);
    const std::string missing = TestTempPath("no-such-device");
    const std::string cases[] = {missing, "/dev/zero"};
    for (const std::string& device : cases) {
        SCOPED_TRACE(device);
        int linkError = -1;
        EXPECT_FALSE(session->OpenPortAt(3, device, linkError));
        EXPECT_EQ(session->openPort(), 3);
        EXPECT_EQ(session->portState(), PortState::kOpen);
        EXPECT_EQ(session->devicePath(), pty.path());
        char target[256] = {};
        ASSERT_GT(::readlink(PortDevicePath("COM3").c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), pty.path());
        EXPECT_TRUE(Stream(pty, 10));
    }
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(Events().front(), Opened(3, pty.path()));
    EXPECT_EQ(Events().size(), 3u);  // opened, and one line for each failed choice
}

// Seeks made while the player runs land where they were asked, with the history of that
// place: the player's thread writes it only through the receive path, as its reads.
TEST_F(SourceSwitchTest, SeeksWhileThePlayerRunsLandWithTheHistoryOfTheirPlace) {
    const std::string path = Recording("busy.pcap", 60);
    ASSERT_TRUE(Open(path));
    int error = 0;
    const std::string copy = TestTempPath("busy-copy.pcap");
    ASSERT_TRUE(session->StartRecording(copy, error)) << error;
    RecordingPlayback& playback = session->playback();
    playback.SetSpeed(16);
    playback.Play();
    const int64_t first = reads.front().unixTimeNs;
    for (int i = 0; i < 40; ++i) {
        playback.SeekTo(first + (i * 7 % 50) * kSecond);
        QCoreApplication::processEvents();
    }
    playback.Pause();
    const int64_t at = first + 33 * kSecond;
    ASSERT_TRUE(SeekTo(at));
    EXPECT_EQ(session->StopRecording(), 0);
    const PacketHistory& history = session->history();
    std::size_t before = 0;
    for (const TestRead& read : reads) before += read.unixTimeNs <= at ? 1 : 0;
    PacketHistory::Entry newest;
    ASSERT_TRUE(history.Read(history.Count() - 1, newest));
    EXPECT_LE(newest.timeNs, at);
    EXPECT_GT(newest.timeNs, at - kSecond);
    // Every packet held is older than the place and they are in order.
    PacketHistory::Entry entry;
    int64_t previous = INT64_MIN;
    for (uint64_t i = history.Oldest(); i < history.Count(); ++i) {
        ASSERT_TRUE(history.Read(i, entry));
        EXPECT_GE(entry.timeNs, previous);
        previous = entry.timeNs;
    }
    EXPECT_GT(before, 0u);
}

// The writers that must never replace the recording they read: Export Range and Record
// Stream, however the recording's path is spelled.
TEST_F(SourceSwitchTest, NoWriterReplacesTheRecordingThatPlays) {
    const std::string path = Recording("played.pcap", 4);
    const std::string folderOf = path.substr(0, path.rfind('/'));
    const std::string link = folderOf + "/link.pcap";
    const std::string hard = folderOf + "/hard.pcap";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(folderOf.c_str()), 0);
    ASSERT_TRUE(Open("played.pcap"));
    struct stat original {};
    ASSERT_EQ(::stat(path.c_str(), &original), 0);
    const std::string spellings[] = {
        path, "./played.pcap",
        folderOf + "/../" + folderOf.substr(folderOf.rfind('/') + 1) + "/played.pcap", link, hard};
    for (const std::string& target : spellings) {
        SCOPED_TRACE(target);
        std::string message;
        EXPECT_EQ(session->playback().Export(ExportFormat::kCapture, target, message), EEXIST);
        EXPECT_EQ(message, "a recording is never written over");
        int error = 0;
        EXPECT_FALSE(session->StartRecording(target, error));
        EXPECT_EQ(error, EEXIST);
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_size, original.st_size);
        EXPECT_EQ(now.st_ino, original.st_ino);
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

// A recording that is cut short, emptied or overwritten while it plays (larger than the
// player's read window, so it is read as it plays): playing stops and says why.
TEST_F(SourceSwitchTest, ARecordingThatChangesWhileItPlaysIsNoticed) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 300'000), 0); }},
        {"emptied", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"overwritten",
         [](const std::string& p) {
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(24);
             std::vector<char> noise(2'000'000);
             uint32_t x = 12345;
             for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
             file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten minutes of stream: about 2.6 MB.
        const std::string path = Recording(std::string("changing-") + c.name + ".pcap", 600);
        ASSERT_TRUE(Open(path));
        QSignalSpy failed(&session->playback(), &RecordingPlayback::failed);
        c.change(path);
        session->playback().SetSpeed(CapturePlayer::kFastest);
        session->playback().Play();
        ASSERT_TRUE(failed.wait(kWaitMs) || failed.count() > 0);
        EXPECT_EQ(failed.front().front().toString().toStdString().rfind(
                      "reading " + path + " failed: ", 0),
                  0u)
            << failed.front().front().toString().toStdString();
        EXPECT_FALSE(session->playback().playing());
        EXPECT_FALSE(session->playback().atEnd());
    }
}

// orvane-tool alarms --port and the dashboard's alarms, each on its own pty fed the same
// stream at the line's pace (a battery sagging below 11 V, then silence): the same events.
TEST_F(SourceSwitchTest, TheToolAndTheWindowRaiseTheSameAlarmsOnTheSameStream) {
    const std::string rules = TestTempPath("same-rules.ini");
    std::ofstream(rules) << "[battery-low]\nvalue = battery\ncondition = below\nthreshold = 11\n"
                            "severity = warning\n"
                            "[quiet]\ncondition = no packet\nthreshold = 1\nseverity = critical\n";
    std::vector<std::string> problems;
    ASSERT_EQ(session->alarms().LoadRules(rules, problems), 0);
    ASSERT_TRUE(problems.empty());
    ASSERT_TRUE(session->OpenPort(3, LinkSession::Failures::kReport));
    Pty toolPort;
    ToolProcess tool({"alarms", "--json", "--rules", rules, "--port", toolPort.path()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.HasOpen(toolPort.path()); }, kWaitMs));
    StreamOptions options;
    options.batterySag = true;
    options.batteryFrom = 11.4;
    options.batteryTo = 10.8;
    options.batteryOverSeconds = 1;
    FrameStream stream(options);
    std::vector<std::vector<uint8_t>> frames(111);
    for (auto& frame : frames) stream.Next(frame);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The stream's own pacing, 73.8 frames a second.
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(13'541'667LL * i));
            if (!pty.Write(frames[i]) || !toolPort.Write(frames[i])) break;
        }
        written.store(true);
    });
    std::vector<std::string> fromTool;
    static const std::regex line(
        R"re(\{"event":"(fired|cleared)",.*"rule":"([^"]+)","name":"[^"]*","value":([-0-9.]+),.*)re");
    for (std::string text; fromTool.size() < 2 && !(text = tool.ReadLine(kWaitMs)).empty();) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        fromTool.push_back((m[1].str() == "fired" ? "Fired " : "Cleared ") + m[2].str() + " " +
                           m[3].str());
    }
    writer.join();
    tool.Signal(SIGTERM);
    EXPECT_EQ(tool.Wait(), 1);  // a critical alarm fired
    const AlarmLog& log = session->alarms().log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 2; }, kWaitMs));
    std::vector<std::string> fromWindow;
    for (std::size_t i = 0; i < log.size(); ++i)
        fromWindow.push_back(std::string(AlarmLogKindText(log.at(i).kind)) + " " +
                             log.at(i).ruleId + " " + log.at(i).valueText);
    EXPECT_EQ(fromTool, (std::vector<std::string>{"Fired battery-low 10.9", "Fired quiet 1.000"}));
    EXPECT_EQ(fromWindow, fromTool);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
