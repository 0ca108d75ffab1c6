// The recorder and capture files: reads and their boundaries come back exactly, times never
// go backwards, a file cut inside a record reads up to its last whole record, a failed write
// stops the recording with its own error, a window's target must be a regular file, and a
// recording follows a port switch; `record` ends with a summary of what the file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/capture_recorder.h"
#include "comm/port_open.h"
#include "link/dash_link.h"
#include "platform/capture_file.h"
#include "tests/comm/link_receiver.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/port_doubles.h"
#include "tests/support/recording_sink.h"
#include "tests/support/tool_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Record {
    Bytes bytes;
    int64_t unixTimeNs;
    bool operator==(const Record&) const = default;
};

std::string TempFile(const std::string& name) {
    return ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + "." + name;
}

// Every record of a capture, and how the reading ended.
std::vector<Record> ReadAll(const std::string& path, CaptureReader::Next* end = nullptr) {
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.message();
    std::vector<Record> records;
    CaptureRecord record;
    for (;;) {
        const CaptureReader::Next next = reader.Read(record);
        if (next != CaptureReader::kRecord) {
            if (end != nullptr) *end = next;
            return records;
        }
        EXPECT_EQ(record.count, record.originalCount);
        records.push_back({Bytes(record.bytes, record.bytes + record.count), record.unixTimeNs});
    }
}

Bytes Concat(const std::vector<Record>& records) {
    Bytes all;
    for (const Record& r : records) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return all;
}

TEST(CaptureRecorder, ReadsComeBackExactlyWithTimesThatNeverGoBack) {
    const std::string path = TempFile("round.pcap");
    const Bytes frames = DemoFrames(0, 60);
    // Sizes as the reader makes them, an empty read included; the wall clock steps back once.
    const std::vector<std::pair<std::size_t, int64_t>> reads = {
        {1, 1700000000000000001},    {0, 1700000000000000002},   {26, 1700000000025000000},
        {1024, 1700000000050000000}, {300, 1700000000040000000}, {209, 1700000000075000000}};
    std::vector<Record> expected;
    CaptureRecorder recorder;
    int error = 0;
    ASSERT_TRUE(recorder.Start(path, error)) << error;
    std::size_t at = 0;
    int64_t latest = 0;
    for (const auto& [size, time] : reads) {
        const Bytes bytes(frames.begin() + static_cast<std::ptrdiff_t>(at),
                          frames.begin() + static_cast<std::ptrdiff_t>(at + size));
        recorder.OnRead(SourceRead{bytes.data(), static_cast<uint32_t>(size), time, 0});
        latest = std::max(latest, time);
        expected.push_back({bytes, latest});
        at += size;
    }
    ASSERT_EQ(at, frames.size());
    EXPECT_EQ(recorder.Stop(), 0);
    EXPECT_EQ(recorder.records(), reads.size());
    EXPECT_EQ(recorder.bytes(), frames.size());
    CaptureReader::Next end = CaptureReader::kError;
    EXPECT_EQ(ReadAll(path, &end), expected);
    EXPECT_EQ(end, CaptureReader::kEnd);
}

TEST(CaptureReader, AFileCutInsideARecordReadsUpToItsLastWholeRecord) {
    const std::string path = TempFile("whole.pcap");
    {
        CaptureWriter writer;
        int error = 0;
        ASSERT_TRUE(writer.Open(path, error));
        for (int i = 0; i < 3; ++i) {
            const Bytes frame = DemoFrames(static_cast<uint64_t>(i), 1);
            writer.Write(frame.data(), static_cast<uint32_t>(frame.size()), 1000 + i);
        }
        ASSERT_TRUE(writer.Close(error));
    }
    const auto size = std::filesystem::file_size(path);
    const std::vector<Record> whole = ReadAll(path);
    ASSERT_EQ(whole.size(), 3u);
    // Inside the last record's bytes, inside its header, and right at its start.
    const std::pair<std::uintmax_t, CaptureReader::Next> cuts[] = {
        {size - 1, CaptureReader::kTruncated},
        {size - 26 - 3, CaptureReader::kTruncated},
        {size - 26 - 16, CaptureReader::kEnd},
    };
    for (const auto& [cut, ending] : cuts) {
        std::filesystem::resize_file(path, cut);
        CaptureReader::Next end = CaptureReader::kError;
        EXPECT_EQ(ReadAll(path, &end), std::vector<Record>(whole.begin(), whole.begin() + 2));
        EXPECT_EQ(end, ending) << cut;
    }
}

TEST(CaptureReader, RewindReadsTheRecordsAgainWhereTheInputCanGoBack) {
    const std::string path = TempFile("rewind.pcap");
    {
        CaptureWriter writer;
        int error = 0;
        ASSERT_TRUE(writer.Open(path, error));
        for (int i = 0; i < 3; ++i) {
            const Bytes frame = DemoFrames(static_cast<uint64_t>(i), 1);
            writer.Write(frame.data(), static_cast<uint32_t>(frame.size()), 1000 + i);
        }
        ASSERT_TRUE(writer.Close(error));
    }
    const std::vector<Record> whole = ReadAll(path);
    ASSERT_EQ(whole.size(), 3u);
    // A file, whose first bytes the caller took out itself, as decode does.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t magic[4];
    ASSERT_EQ(::read(::fileno(file), magic, sizeof magic), 4);
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(file, magic, sizeof magic)) << reader.message();
    CaptureRecord record;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0) {
            ASSERT_TRUE(reader.Rewind()) << reader.message();
        }
        // Stopped part-way the first time, to the end the second.
        for (std::size_t i = 0; i < (pass == 0 ? 2u : 3u); ++i) {
            ASSERT_EQ(reader.Read(record), CaptureReader::kRecord) << pass;
            EXPECT_EQ(Record({Bytes(record.bytes, record.bytes + record.count), record.unixTimeNs}),
                      whole[i]);
        }
    }
    EXPECT_EQ(reader.Read(record), CaptureReader::kEnd);
    std::fclose(file);

    // A pipe cannot go back.
    std::string command = "cat '";
    command += path;
    command += '\'';
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    CaptureReader piped;
    ASSERT_TRUE(piped.Open(pipe, nullptr, 0)) << piped.message();
    EXPECT_EQ(piped.Read(record), CaptureReader::kRecord);
    EXPECT_FALSE(piped.Rewind());
    EXPECT_EQ(piped.message(), std::strerror(ESPIPE));
    ::pclose(pipe);
}

TEST(CaptureRecorder, AFailedWriteStopsTheRecordingForGood) {
    ::signal(SIGPIPE, SIG_IGN);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
    CaptureRecorder recorder;
    int error = 0;
    ASSERT_TRUE(recorder.Start(path, error)) << error;
    ::close(pipeEnds[0]);  // nobody reads any more: the next write fails
    const Bytes frame = DemoFrames(0, 1);
    recorder.OnRead(SourceRead{frame.data(), static_cast<uint32_t>(frame.size()), 1, 0});
    ASSERT_TRUE(WaitUntil([&] { return recorder.failure() != 0; }));
    EXPECT_EQ(recorder.failure(), EPIPE);
    recorder.OnRead(
        SourceRead{frame.data(), static_cast<uint32_t>(frame.size()), 2, 0});  // ignored
    EXPECT_EQ(recorder.Stop(), EPIPE);
    EXPECT_EQ(recorder.records(), 0u);
    ::close(pipeEnds[1]);

    EXPECT_FALSE(recorder.Start("/nonexistent-folder/x.pcap", error));
    EXPECT_EQ(error, ENOENT);
}

// A write that fails inside the buffer's own flush is reported with its own error, not as a
// bare I/O error at the next Flush: a full disk says so.
TEST(CaptureWriter, AFailedWriteReportsItsOwnError) {
    const std::string path = TempFile("limited.pcap");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file size limit stands in for a full disk: writes past it fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, RLIM_INFINITY};
        CaptureWriter writer;
        int error = 0;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || !writer.Open(path, error)) ::_exit(100);
        const Bytes frame = DemoFrames(0, 1);
        for (int i = 0; i < 2000; ++i) writer.Write(frame.data(), frame.size(), i);
        ::_exit(writer.Flush(error) ? 101 : error);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::unlink(path.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
}

// What a window picks to record into must be a regular file: the open never blocks, anything
// else is refused, and an existing file is truncated only once it is known to be one.
TEST(CaptureWriter, ARegularFileTargetRefusesPipesAndDevicesWithoutBlocking) {
    const std::string fifo = TempFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {fifo, ENXIO},  // nobody reads it: a blocking open would wait for a reader
        {"/dev/null", EINVAL},
        {"-", EINVAL},
    };
    for (const Case& c : cases) {
        CaptureWriter writer;
        int error = 0;
        EXPECT_FALSE(writer.Open(c.path, error, CaptureWriter::Target::kRegularFile)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a reader waiting
    ASSERT_GE(reader, 0);
    CaptureWriter writer;
    int error = 0;
    EXPECT_FALSE(writer.Open(fifo, error, CaptureWriter::Target::kRegularFile));
    EXPECT_EQ(error, EINVAL);
    ::close(reader);
    ::unlink(fifo.c_str());

    const std::string file = TempFile("regular.pcap");
    std::ofstream(file) << "old contents, longer than a capture's file header";
    ASSERT_TRUE(writer.Open(file, error, CaptureWriter::Target::kRegularFile)) << error;
    ASSERT_TRUE(writer.Close(error));
    EXPECT_TRUE(ReadAll(file).empty());
    EXPECT_EQ(std::filesystem::file_size(file), 24u);  // just the header
    ::unlink(file.c_str());
}

TEST(CaptureRecorder, ARecordingWhoseFileIsRemovedFails) {
    // The file itself, and the folder holding it: either way nobody can find the recording.
    for (const bool wholeFolder : {false, true}) {
        const std::string folder = TempFile(wholeFolder ? "gone-folder" : "gone-file");
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/x.pcap";
        CaptureRecorder recorder;
        int error = 0;
        ASSERT_TRUE(recorder.Start(path, error)) << error;
        const Bytes frame = DemoFrames(0, 1);
        recorder.OnRead(SourceRead{frame.data(), static_cast<uint32_t>(frame.size()), 1, 0});
        ASSERT_TRUE(WaitUntil([&] { return recorder.records() == 1; }));
        EXPECT_EQ(recorder.failure(), 0);
        if (wholeFolder) {
            std::filesystem::remove_all(folder);
        } else {
            std::filesystem::remove(path);
        }
        ASSERT_TRUE(WaitUntil([&] { return recorder.failure() != 0; })) << wholeFolder;
        EXPECT_EQ(recorder.failure(), ENOENT);
        EXPECT_EQ(recorder.Stop(), ENOENT);
        std::filesystem::remove_all(folder);
    }
}

TEST(RecordTool, ARemovedFolderEndsTheRecordingWithStatus2) {
    Pty port;
    const std::string folder = TempFile("record-folder");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/x.pcap";
    // Built piece by piece: GCC 12 warns wrongly (-Wrestrict) about one long concatenation.
    std::string command = "'" ORVANE_TOOL "' record --port ";
    command += port.path();
    command += " --out '";
    command += path;
    command += "' --duration 30 2>&1";
    FILE* tool = ::popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    // The capture's header is written once the port is open.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(port.Write(DemoFrames(0, 10)));
    std::filesystem::remove_all(folder);
    std::string output;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(output, "orvane-tool record: cannot write " + path + ": No such file or directory\n");
}

TEST(RecordTool, OnATerminalItEndsWithASummaryOfWhatTheFileHolds) {
    Pty port;
    Pty terminal;  // the tool's standard error
    const int err = ::open(terminal.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(err, 0);
    const std::string path = TempFile("summary.pcap");
    ToolProcess tool({"record", "--port", port.path(), "--out", path, "--duration", "2"}, err);
    ::close(err);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }))
        << terminal.ReadAvailable();
    Bytes damaged = Frame(MakePacket(30));
    damaged[5] ^= 0x40;
    Bytes stream = DemoFrames(0, 30);
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    ASSERT_TRUE(port.Write(stream));
    EXPECT_EQ(tool.Wait(), 0);

    std::string output;
    ASSERT_TRUE(WaitUntil([&] {
        output += terminal.ReadAvailable();
        return output.find(" in " + path) != std::string::npos;
    }));
    // The progress lines share one terminal line; the summary is the last.
    const std::string summary = output.substr(output.rfind('\r') + 1);
    const std::size_t bytes = Concat(ReadAll(path)).size();
    EXPECT_EQ(bytes, stream.size());
    // Frames counts every frame seen, the damaged one too.
    EXPECT_EQ(summary, "orvane-tool record: 2.0 s, frames 31, bytes " + std::to_string(bytes) +
                           ", damaged 1, in " + path + "\n");
    std::filesystem::remove(path);
}

TEST(CaptureRecorder, RecordsEveryReadOfTheRealReaderAcrossAPortSwitch) {
    TempConfigHome home;
    Pty first;
    Pty second;
    home.MapPort(3, first.path());
    home.MapPort(2, second.path());
    TraceCapture trace;
    RecordingSink sink;
    const std::string path = TempFile("live.pcap");
    CaptureRecorder recorder;
    int error = 0;
    ASSERT_TRUE(recorder.Start(path, error));
    LinkReceiver receiver(sink, &recorder);
    DashLink& link = receiver.link();
    {
        PortOpening port = OpenPort("COM3");
        ASSERT_NE(port.source, nullptr);
        SourceEnd startError;
        ASSERT_TRUE(port.source->Start(receiver, startError));
        ASSERT_TRUE(first.Write(DemoFrames(0, 400)));
        ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 400; }));
        port.source->Stop();
        PortOpening next = OpenPort("COM2");
        ASSERT_NE(next.source, nullptr);
        ASSERT_TRUE(next.source->Start(receiver, startError));
        ASSERT_TRUE(second.Write(DemoFrames(400, 300)));
        ASSERT_TRUE(WaitUntil([&] { return link.Stat(kStatRxOk) == 700; }));
    }
    ASSERT_EQ(recorder.Stop(), 0);
    const std::vector<Record> records = ReadAll(path);
    EXPECT_EQ(Concat(records), DemoFrames(0, 700));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_GE(records[i].bytes.size(), 1u);
        EXPECT_LE(records[i].bytes.size(), 1024u);
        if (i > 0) {
            EXPECT_GE(records[i].unixTimeNs, records[i - 1].unixTimeNs);
        }
    }
    EXPECT_EQ(records.back().bytes.size(), static_cast<std::size_t>(link.Stat(kStatRxLen)));
}

}  // namespace
