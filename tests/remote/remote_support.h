// Helpers of the remote stream's tests: a viewer's receiver that runs the reads through a
// real link and keeps its events, captures and their decode --events text, orvane-tool run in
// the background (so it can be killed), and a wait for the broker's subscription count.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "comm/read_source.h"
#include "link/dash_link.h"
#include "tools/json_sink.h"

using Bytes = std::vector<uint8_t>;

struct Read {
    int64_t unixTimeNs;
    Bytes bytes;
};

// The reads a receiver got, and a link's events of them (as decode --events prints them);
// its link takes a restarted stream as the session's receive path does.
class ViewerReceiver : public ReadReceiver {
  public:
    ViewerReceiver();
    ~ViewerReceiver() override;
    void OnRead(const SourceRead& read) override;
    void OnStreamRestarted() override;
    void OnSourceEnded(const SourceEnd&) override;

    const DashLink& link() const { return m_link; }
    std::vector<Read> reads();
    // Everything the link printed so far; call once the source has stopped.
    std::string Events();
    bool ended();

  private:
    char* m_text = nullptr;
    std::size_t m_size = 0;
    FILE* m_out;
    JsonEventSink m_sink;
    DashLink m_link;
    std::mutex m_mutex;
    std::vector<Read> m_reads;
    bool m_ended = false;
};

// The simulator's stream with damage of every kind, in reads of `frames` frames 25 ms apart
// (after a first pause of `pauseMs`), starting at 2023-11-14T22:13:20Z.
std::vector<Read> DamagedReads(int reads, int frames, int pauseMs);
std::string WriteCapture(const std::string& path, const std::vector<Read>& reads);
// `orvane-tool decode --events --skip 0 CAPTURE` (the display rate of a link in a test
// program, whose g_skipFrames stays 0) without its stats line, and the stats' rxok.
std::string DecodeEvents(const std::string& capture, int& rxok);

// A program (args[0], a path) in the background, its output to `log`, with `environment`
// ("NAME=value") added to the test's own; its pid, or -1.
pid_t SpawnProgram(std::vector<std::string> args, const std::string& log,
                   const std::vector<std::string>& environment = {});
// orvane-tool with `args` the same way.
pid_t SpawnTool(const std::vector<std::string>& args, const std::string& log,
                const std::vector<std::string>& environment = {});
// Waits for it to end (after `signal`, when not 0); its exit status, or -1. `peakKb` receives
// the most memory it held at once (its maximum resident set).
int WaitTool(pid_t pid, int signal = 0, long* peakKb = nullptr);

// One message published as a plain MQTT 3.1.1 client on a socket of its own, of any size
// (the client of platform/ refuses what it would have to queue for long); true once written.
bool PublishRaw(int port, const std::string& topic, const std::string& payload);

// True once the broker counts at least `count` subscriptions ($SYS, which the broker sends
// each second when configured with "sys_interval 1").
bool WaitForSubscriptions(const std::string& url, int count);
