// orvane-tool record --remote: records a robot's stream from an MQTT broker, headless, into a
// capture just like one of a port: the remote source (comm/remote_source.h) hands over every
// read with the publisher's own time, the recorder writes it, and a link counts frames for the
// progress line. A broker that refuses the login ends it at once, one never reached ends it
// at the end, both with status 2 and no capture; record.cpp hands over to RunRecordRemote when
// --remote is given.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "comm/capture_recorder.h"
#include "comm/remote_source.h"
#include "link/dash_link.h"
#include "platform/broker_options.h"
#include "platform/command_line.h"
#include "tools/json_sink.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// The main thread's look at the clock, the signals and the source: four times a second.
constexpr int64_t kPollNs = 250000000;
// Four polls make exactly one second, so the test for a whole second below is met at every fourth
// poll.
constexpr int64_t kNsPerSecond = 1000000000;

void DiscardTrace(const char*, std::size_t) {}

// Every read goes to the capture, and through a link that counts its frames.
class RecordingReceiver : public ReadReceiver {
  public:
    RecordingReceiver(CaptureRecorder& recorder, DashLink& link)
        : m_recorder(recorder), m_link(link) {}
    void OnRead(const SourceRead& read) override {
        m_recorder.OnRead(read);
        m_link.NoteRead(read.count);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    // The capture keeps the bytes as they came; the progress line's count starts afresh.
    void OnStreamRestarted() override { m_link.RestartStream(); }
    void OnSourceEnded(const SourceEnd&) override {}

  private:
    CaptureRecorder& m_recorder;
    DashLink& m_link;
};

}  // namespace

int RunRecordRemote(int argc, char** argv) {
    const CommandDef& c = kRecordCommand;
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    const char* url = parsed.Value("remote");
    if (url == nullptr) return -1;
    if (parsed.Has("port")) return UsageError(c, "choose one of --port and --remote");
    if (!parsed.operands.empty()) {
        return UsageError(c, "unexpected argument '%s'", parsed.operands[0]);
    }
    const char* out = parsed.Value("out");
    if (out == nullptr) return UsageError(c, "--out is needed");
    if (std::strcmp(out, "-") == 0 && ::isatty(STDOUT_FILENO)) {
        return UsageError(c, "will not write a capture to a terminal; use --out FILE");
    }
    int status = -1;
    double duration = 0;
    long long count = 0;
    if (const char* d = parsed.Value("duration")) {
        if (!NumberValue(c, "duration", d, 0.001, 1e9, duration, status)) return status;
    }
    if (const char* n = parsed.Value("count")) {
        if (!IntegerValue(c, "count", n, 1, 1000000000000LL, count, status)) return status;
    }
    RemoteSourceOptions options;
    if (status = BrokerFromCommandLine(c, url, parsed, options.client, options.name); status >= 0) {
        return status;
    }
    if (!IsValidRemoteName(options.name)) {
        return UsageError(c,
                          "--remote needs the robot's name as its path: mqtt://HOST[:PORT]/NAME");
    }

    InstallStopHandlers();
    SetTraceWriter(&DiscardTrace);
    CaptureRecorder recorder;
    int error = 0;
    if (!recorder.Start(out, error)) {
        return CommandFailure(c, "cannot write %s: %s", out, std::strerror(error));
    }
    JsonEventSink sink(stdout, false);
    DashLink link(sink);
    link.ResetStats();
    RecordingReceiver receiver(recorder, link);
    RemoteSource source(options);
    SourceEnd startError;
    if (!source.Start(receiver, startError)) {
        recorder.Stop();
        return CommandFailure(c, "%s", startError.what.c_str());
    }
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int64_t elapsedNs = 0;; elapsedNs += kPollNs) {
        if (duration > 0 && static_cast<double>(elapsedNs) >= duration * 1e9) break;
        if (count > 0 && link.Stat(kStatRxAttn) >= count) break;
        if (recorder.failure() != 0) break;
        const RemoteStatus s = source.status();
        // A login the broker refused stays refused: nothing would ever be recorded.
        if (s.connects == 0 && s.state.rfind("refused", 0) == 0) break;
        if (progress && elapsedNs % kNsPerSecond == 0) {
            std::fprintf(stderr,
                         "\r%s: %lld s, %s on %s: %s, frames %d, bytes %llu, lost %llu%s%s ",
                         c.program, static_cast<long long>(elapsedNs / kNsPerSecond),
                         s.name.c_str(), s.broker.c_str(), s.state.c_str(), link.Stat(kStatRxAttn),
                         static_cast<unsigned long long>(recorder.bytes()),
                         static_cast<unsigned long long>(s.lost), s.hasDelay ? ", " : "",
                         s.hasDelay ? DelayText(s.delayNs).c_str() : "");
        }
        AddNanoseconds(&next, kPollNs);
        if (!SleepUntil(next)) break;
    }
    const RemoteStatus last = source.status();
    source.Stop();
    if (progress) std::fputc('\n', stderr);
    error = recorder.Stop();
    if (error != 0) return CommandFailure(c, "cannot write %s: %s", out, std::strerror(error));
    if (last.connects == 0) {
        // It holds nothing: a capture left there would pass for an empty recording.
        if (std::strcmp(out, "-") != 0) ::unlink(out);
        return CommandFailure(c, "never reached the broker at %s: %s", last.broker.c_str(),
                              last.state.c_str());
    }
    if (last.messages == 0) {
        CommandWarning(c, "nothing came from %s on %s: %s", last.name.c_str(), last.broker.c_str(),
                       last.state.c_str());
    }
    if (last.clashes != 0) {
        CommandWarning(c,
                       "two publishers sent as %s (a name clash); the capture holds the reads "
                       "of the one that started first",
                       last.name.c_str());
    }
    if (last.retimed != 0) {
        CommandWarning(c,
                       "%llu reads came with a time no clock could have made and have the "
                       "time they arrived",
                       static_cast<unsigned long long>(last.retimed));
    }
    if (last.lost != 0) {
        CommandWarning(c, "%llu reads were lost on the way (%llu gaps)",
                       static_cast<unsigned long long>(last.lost),
                       static_cast<unsigned long long>(last.gaps));
    }
    return kExitOk;
}
