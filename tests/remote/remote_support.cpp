#include "tests/remote/remote_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/capture_file.h"
#include "platform/mqtt_client.h"
#include "tests/support/port_doubles.h"
#include "tools/simulate_stream.h"

extern char** environ;

// Relies on the order of the fields: m_text and m_size get their defaults before open_memstream
// stores their addresses, and the stream exists before the sink and the link that print to it.
ViewerReceiver::ViewerReceiver()
    : m_out(::open_memstream(&m_text, &m_size)), m_sink(m_out, true), m_link(m_sink) {
    m_link.Init();
    m_link.ResetStats();
}

ViewerReceiver::~ViewerReceiver() {
    // Closing comes first because it flushes and may still move the buffer; after that the buffer
    // is the caller's to free.
    std::fclose(m_out);
    std::free(m_text);
}

void ViewerReceiver::OnRead(const SourceRead& read) {
    {
        // The mutex covers m_reads and m_ended only. The bytes are copied here, and the link runs
        // outside the lock, which is why its output may be read only after the source has stopped.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reads.push_back({read.unixTimeNs, Bytes(read.bytes, read.bytes + read.count)});
    }
    m_link.NoteRead(read.count);
    m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
}

void ViewerReceiver::OnStreamRestarted() { m_link.RestartStream(); }

void ViewerReceiver::OnSourceEnded(const SourceEnd&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
}

std::vector<Read> ViewerReceiver::reads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

std::string ViewerReceiver::Events() {
    // A memory stream brings m_text and m_size up to date only on a flush or close, so without
    // this the string could miss the latest events.
    std::fflush(m_out);
    return std::string(m_text, m_size);
}

bool ViewerReceiver::ended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

std::vector<Read> DamagedReads(int reads, int frames, int pauseMs) {
    constexpr int64_t kStartNs = 1700000000000000000;
    StreamOptions options;
    options.corrupt = 0.05;
    options.noise = 0.05;
    options.drop = 0.05;
    FrameStream stream(options);
    std::vector<Read> out;
    for (int i = 0; i < reads; ++i) {
        Bytes bytes;
        for (int f = 0; f < frames; ++f) stream.Next(bytes);
        // The pause is added to every read but the first, so it shows up as one gap. With pauseMs
        // 1000 the reads lie at 0, 1025, 1050 and 1075 ms after the start.
        out.push_back({kStartNs + int64_t{pauseMs} * 1000000 * (i > 0) + i * 25000000LL, bytes});
    }
    return out;
}

std::string WriteCapture(const std::string& path, const std::vector<Read>& reads) {
    CaptureWriter writer;
    int error = 0;
    writer.Open(path, error);
    for (const Read& r : reads) {
        writer.Write(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), r.unixTimeNs);
    }
    writer.Close(error);
    return path;
}

std::string DecodeEvents(const std::string& capture, int& rxok) {
    const std::string command =
        "'" + std::string(ORVANE_TOOL) + "' decode --events --skip 0 '" + capture + "'";
    FILE* decode = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n;
         decode != nullptr && (n = std::fread(buffer, 1, sizeof buffer, decode)) > 0;) {
        text.append(buffer, n);
    }
    if (decode != nullptr) ::pclose(decode);
    // Searching from the end finds the last stats line, and everything from there on is cut off.
    // Without one, rxok stays -1 and the text is returned whole.
    const std::size_t stats = text.rfind("{\"op\":\"stats\"");
    rxok = -1;
    if (stats == std::string::npos) return text;
    // The 7 skips the key with its quotes and colon, so atoi starts at the number and stops at the
    // first character after it.
    rxok = std::atoi(text.c_str() + text.find("\"rxok\":", stats) + 7);
    text.resize(stats);
    return text;
}

pid_t SpawnTool(const std::vector<std::string>& args, const std::string& log,
                const std::vector<std::string>& environment) {
    std::vector<std::string> all = {ORVANE_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    return SpawnProgram(std::move(all), log, environment);
}

pid_t SpawnProgram(std::vector<std::string> all, const std::string& log,
                   const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitTool(pid_t pid, int signal, long* peakKb) {
    if (pid <= 0) return -1;
    if (signal != 0) ::kill(pid, signal);
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PublishRaw(int port, const std::string& topic, const std::string& payload) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // CONNECT: "MQTT" level 4, a clean session, keep-alive 10 s, an empty client id.
    std::string out("\x10\x0c\x00\x04MQTT\x04\x02\x00\x0a\x00\x00", 14);
    std::string publish;
    publish += static_cast<char>(topic.size() >> 8);
    publish += static_cast<char>(topic.size() & 0xFF);
    publish += topic + payload;
    out += '\x30';
    for (std::size_t left = publish.size();;) {
        const auto digit = static_cast<uint8_t>(left % 128);
        left /= 128;
        out += static_cast<char>(left > 0 ? digit | 0x80 : digit);
        if (left == 0) break;
    }
    out += publish;
    out += std::string("\xe0\x00", 2);  // DISCONNECT
    bool written = true;
    for (std::size_t at = 0; written && at < out.size();) {
        const ssize_t n = ::write(fd, out.data() + at, out.size() - at);
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    // The broker closes the connection once it has read the DISCONNECT, and with it the rest.
    char drain[64];
    while (written && ::read(fd, drain, sizeof drain) > 0) {
    }
    ::close(fd);
    return written;
}

namespace {

class SysWatcher : public MqttHandler {
  public:
    std::atomic<int> subscriptions{-1};
    void OnConnected(MqttClient& client) override {
        client.Subscribe("$SYS/broker/subscriptions/count");
    }
    void OnMessage(MqttClient&, const MqttMessage& m) override {
        // The payload comes with a size and need not end in a null, so it is copied into a string
        // before atoi reads it.
        subscriptions.store(
            std::atoi(std::string(reinterpret_cast<const char*>(m.payload), m.size).c_str()));
    }
};

}  // namespace

bool WaitForSubscriptions(const std::string& url, int count) {
    // Declared before the client so that it is destroyed after it, as the client is given a
    // reference to it. Its count starts at -1, so even a wait for 0 subscriptions needs a message
    // from the broker first.
    SysWatcher watcher;
    MqttClient client;
    MqttClientOptions options;
    std::string error;
    if (!ParseBrokerUrl(url, options.broker, error) || !client.Start(options, watcher, error)) {
        return false;
    }
    // The watcher's own subscription counts too.
    return WaitUntil([&] { return watcher.subscriptions.load() >= count + 1; },
                     std::chrono::seconds(20));
}
