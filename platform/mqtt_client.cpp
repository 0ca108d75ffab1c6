#include "platform/mqtt_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include "base/diag.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kTickNs = 1000 * kMs;
// Back-off between attempts: one second after the first failure, doubling up to ten; never
// two attempts within a second, however a connection ended.
constexpr int64_t kFirstBackoffNs = 1000 * kMs;
constexpr int64_t kMaxBackoffNs = 10000 * kMs;
constexpr int64_t kMinAttemptSpacingNs = 1000 * kMs;
// How long Stop waits for the goodbye to be written, and for the thread to end.
constexpr int64_t kFlushNs = 1000 * kMs;
constexpr auto kStopWait = std::chrono::milliseconds(3000);
// Packets read from one readable socket before the wake-up and the tick get their turn.
constexpr int kMaxReadsPerPass = 256;
constexpr int kMaxPacedReadsPerPass = 4096;
constexpr int64_t kNever = INT64_MAX;

// "Connection refused" -> "connection refused", so reasons read the same from every source.
std::string LowerFirst(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string ConnackText(int code, bool mqtt5) {
    if (!mqtt5) {
        switch (code) {
            case 1:
                return "unacceptable protocol version";
            case 2:
                return "client identifier rejected";
            case 3:
                return "server unavailable";
            case 4:
                return "bad user name or password";
            case 5:
                return "not authorised";
            default:
                return "refused with code " + std::to_string(code);
        }
    }
    switch (code) {
        case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
            return "bad user name or password";
        case MQTT_RC_NOT_AUTHORIZED:
            return "not authorised";
        default:
            return LowerFirst(mosquitto_reason_string(code));
    }
}

// Why a TLS handshake failed: `detail` is the library's last error line, the words OpenSSL
// ends it with ("tlsv13 alert certificate required"); the alerts a broker sends about the
// client's certificate and a broker certificate made out to another name are said in words.
std::string TlsFailureText(const std::string& detail, bool hostMismatch, const std::string& host) {
    if (hostMismatch) return "TLS: the broker's certificate is not made out to " + host;
    if (detail.empty()) return "TLS: handshake failed";
    if (detail.find("alert certificate required") != std::string::npos) {
        return "TLS: the broker wants a client certificate (" + detail + ")";
    }
    if (detail.find("alert unknown ca") != std::string::npos ||
        detail.find("alert bad certificate") != std::string::npos) {
        return "TLS: the broker does not take the client certificate (" + detail + ")";
    }
    return "TLS: " + detail;
}

// Why a call or a connection failed, in words: `code` is libmosquitto's, `error` the errno
// that came with it, `detail` the library's last error line (TLS failures are told there).
std::string FailureText(int code, int error, const std::string& detail, const std::string& host) {
    if (code == MOSQ_ERR_TLS || code == MOSQ_ERR_TLS_HANDSHAKE ||
        (code == MOSQ_ERR_ERRNO && error == EPROTO)) {
        return TlsFailureText(detail, false, host);
    }
    if (code == MOSQ_ERR_ERRNO && error != 0) return LowerFirst(std::strerror(error));
    if (code == MOSQ_ERR_EAI || code == MOSQ_ERR_LOOKUP) return "cannot find " + host;
    if (code == MOSQ_ERR_KEEPALIVE) return "no answer from the broker";
    return LowerFirst(mosquitto_strerror(code));
}

// The library's one-time set-up; thread-safe through the call_once.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

std::string MqttStatusText(const MqttStatus& status) {
    switch (status.state) {
        case MqttState::kStopped:
            return "stopped";
        case MqttState::kIdle:
            return "idle";
        case MqttState::kConnecting:
            return "connecting";
        case MqttState::kConnected:
            return "connected";
        case MqttState::kReconnecting:
            return status.reason.empty() ? "reconnecting" : "reconnecting: " + status.reason;
        case MqttState::kRefused:
            return "refused: " + status.reason;
    }
    return "unknown";
}

struct MqttClient::Core {
    ~Core() {
        if (mosq != nullptr) mosquitto_destroy(mosq);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Set up before the thread starts; the client's thread alone uses them afterwards.
    mosquitto* mosq = nullptr;
    int wakeFd = -1;
    MqttClientOptions options;
    std::thread::id threadId;

    // The door to the handler, closed by Stop. No lock is held across a handler call: the
    // library calls us holding its own locks and we call it back from handlers, so a lock of
    // ours there would order the two both ways. Instead the thread counts itself in before it
    // looks at the door, and Stop closes the door before it waits for the count to drop:
    // with both in one total order (seq_cst) either Stop sees the call or the call sees the
    // door shut. handler and owner are set before the thread starts and never change.
    MqttHandler* handler = nullptr;
    MqttClient* owner = nullptr;
    std::atomic<bool> gateOpen{true};
    std::atomic<int> callsInside{0};

    mutable Mutex statusMutex;
    MqttStatus status GUARDED_BY(statusMutex);

    std::atomic<bool> stopping{false};
    // Wake's bookkeeping, from any thread: when it last wrote the eventfd, and whether a call
    // since was held back by the wake interval.
    std::atomic<int64_t> lastWakeCallNs{INT64_MIN / 2};
    std::atomic<bool> wakePending{false};
    Mutex endMutex;
    std::condition_variable_any endChanged;
    bool threadEnded GUARDED_BY(endMutex) = false;

    // The client's thread only.
    bool socketOpen = false;  // an attempt or a connection holds a socket
    bool connected = false;   // the broker accepted it
    bool refused = false;     // the broker refused this attempt (the state says why)
    bool endTold = false;     // OnDisconnect told the end of this attempt
    bool mqtt5 = false;       // the protocol of the next attempt
    int64_t nextAttemptNs = kNever;
    int64_t lastAttemptNs = INT64_MIN / 2;
    int64_t backoffNs = kFirstBackoffNs;
    std::deque<std::size_t> inFlight;  // sizes of the QoS 0 messages libmosquitto has yet to write
    std::size_t queued = 0;
    // QoS 1 messages the broker has yet to answer for, by message id: their topics.
    std::map<int, std::string> confirming;
    std::string lastError;      // the library's last error line (TLS failures come this way)
    bool hostMismatch = false;  // the library found the broker's certificate for another name
    std::minstd_rand jitter{std::random_device{}()};

    template <typename Call>
    void CallHandler(Call&& call) {
        callsInside.fetch_add(1);
        if (gateOpen.load()) call(*handler, *owner);
        callsInside.fetch_sub(1);
        callsInside.notify_all();
    }
    // Owner: no handler call from now on; waits for one in progress.
    void CloseGate() {
        gateOpen.store(false);
        for (int inside = callsInside.load(); inside != 0; inside = callsInside.load()) {
            callsInside.wait(inside);
        }
    }
    void SetState(MqttState state, std::string reason) EXCLUDES(statusMutex) {
        MutexLock lock(statusMutex);
        status.state = state;
        status.reason = std::move(reason);
    }
    void CountAttempt(bool accepted) EXCLUDES(statusMutex) {
        MutexLock lock(statusMutex);
        (accepted ? status.connects : status.attempts) += 1;
    }
    MqttState State() const EXCLUDES(statusMutex) {
        MutexLock lock(statusMutex);
        return status.state;
    }

    // Within one OnWake or OnTick the messages are held back (TCP_CORK) and leave together in
    // one segment when the call returns: one transmission, and one wake-up of the broker,
    // instead of one a message.
    void Cork(bool on) {
        const int sock = socketOpen ? mosquitto_socket(mosq) : -1;
        const int value = on ? 1 : 0;
        if (sock >= 0) ::setsockopt(sock, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    // Why the attempt or connection ended: a TLS failure the library logged on the way in, or
    // else what `code` and `error` say.
    std::string EndText(int code, int error) const {
        if (options.broker.tls && (hostMismatch || !lastError.empty())) {
            return TlsFailureText(lastError, hostMismatch, options.broker.host);
        }
        return FailureText(code, error, lastError, options.broker.host);
    }
    void SpeakOnly311();
    // An attempt whose socket hung up before the broker answered, which the library keeps open
    // and reads as fine when it went down inside a TLS handshake (a broker's port that refuses
    // the connection, say): without this the socket would be readable for ever and the state
    // would say "connecting". The attempt ends here; the next one's connect closes the socket.
    void EndDeadAttempt(int error) {
        socketOpen = false;
        // The library's write into the refused connection is what failed.
        const int reason = error == 0 || error == EPIPE ? ECONNREFUSED : error;
        if (!refused) SetState(MqttState::kReconnecting, EndText(MOSQ_ERR_ERRNO, reason));
        ScheduleRetry(MonotonicNs());
    }

    void Run();
    void Attempt(int64_t now);
    void ScheduleRetry(int64_t now);
    // True when it stopped at its cap with more to read.
    bool ReadAvailable(int sock, int cap);
    void Finish();

    // libmosquitto's callbacks, on the client's thread inside its read and write calls.
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*);
    static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int level, const char* text);
};

void MqttClient::Core::Run() {
    int64_t nextTickNs = MonotonicNs() + kTickNs;
    int64_t lastReadNs = 0;  // the last pass over the socket, when reads are paced
    for (;;) {
        if (stopping.load()) break;
        int64_t now = MonotonicNs();
        if (!socketOpen && now >= nextAttemptNs) Attempt(now);
        const int sock = socketOpen ? mosquitto_socket(mosq) : -1;
        int64_t deadline = nextTickNs;
        if (!socketOpen && nextAttemptNs < deadline) deadline = nextAttemptNs;
        // A Wake held back by the wake interval (see Wake) is served a little after the
        // interval, unless the next Wake that goes through comes first, as it does while a
        // stream flows: so the held-back wakes cost no timer of their own.
        const int64_t intervalNs = options.wakeIntervalMs * kMs;
        const int64_t lastCallNs = lastWakeCallNs.load();
        if (intervalNs > 0 && now - lastCallNs < 2 * intervalNs) {
            deadline = std::min(deadline, lastCallNs + intervalNs + intervalNs / 2);
        }
        const int64_t readIntervalNs = options.readIntervalMs * kMs;
        const bool readNow = readIntervalNs == 0 || now - lastReadNs >= readIntervalNs;
        if (!readNow && lastReadNs + readIntervalNs < deadline)
            deadline = lastReadNs + readIntervalNs;
        int64_t waitMs = (deadline - now + kMs - 1) / kMs;
        if (waitMs < 0) waitMs = 0;
        if (waitMs > 1000) waitMs = 1000;
        struct pollfd fds[2] = {{wakeFd, POLLIN, 0},
                                {sock, static_cast<short>(readNow ? POLLIN : 0), 0}};
        if (sock >= 0 && mosquitto_want_write(mosq)) fds[1].events |= POLLOUT;
        const int ready = ::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(waitMs));
        bool woken = wakePending.exchange(false);
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            uint64_t wakes = 0;
            if (::read(wakeFd, &wakes, sizeof wakes) < 0) wakes = 0;
            woken = true;
        }
        if (stopping.load()) break;
        if (woken) {
            Cork(true);
            CallHandler([](MqttHandler& h, MqttClient& c) { h.OnWake(c); });
            Cork(false);
        }
        if (ready > 0 && sock >= 0 && socketOpen) {
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                // Paced, a pass takes what came meanwhile; one that hit its cap goes on at once.
                errno = 0;
                const bool more = ReadAvailable(
                    sock, readIntervalNs > 0 ? kMaxPacedReadsPerPass : kMaxReadsPerPass);
                const int readError = errno;
                lastReadNs = more ? 0 : MonotonicNs();
                if ((fds[1].revents & (POLLHUP | POLLERR)) != 0 && !connected && !endTold &&
                    mosquitto_socket(mosq) == sock) {
                    EndDeadAttempt(readError);
                }
            }
        }
        // What the handler queued and what the poll found writable go out now; the library
        // keeps what the socket does not take and asks for POLLOUT next time round.
        if (socketOpen && mosquitto_socket(mosq) >= 0 && mosquitto_want_write(mosq)) {
            mosquitto_loop_write(mosq, 1);
        }
        if (socketOpen && mosquitto_socket(mosq) >= 0) mosquitto_loop_misc(mosq);  // keep-alive
        if (socketOpen && mosquitto_socket(mosq) < 0) {
            // The connection ended. OnDisconnect has said why, except for an attempt the
            // library gave up inside its TLS handshake, which it closes without a word.
            socketOpen = false;
            if (!endTold && !refused)
                SetState(MqttState::kReconnecting, EndText(MOSQ_ERR_CONN_LOST, 0));
            ScheduleRetry(MonotonicNs());
        }
        now = MonotonicNs();
        if (now >= nextTickNs) {
            Cork(true);
            CallHandler([](MqttHandler& h, MqttClient& c) { h.OnTick(c); });
            Cork(false);
            nextTickNs += kTickNs;
            if (nextTickNs <= now) nextTickNs = now + kTickNs;
        }
    }
    Finish();
}

void MqttClient::Core::Attempt(int64_t now) {
    lastAttemptNs = now;
    nextAttemptNs = kNever;
    refused = false;
    endTold = false;
    lastError.clear();
    hostMismatch = false;
    mosquitto_log_callback_set(mosq, &Core::OnLog);
    CountAttempt(false);
    errno = 0;
    const int rc = mosquitto_connect_async(mosq, options.broker.host.c_str(), options.broker.port,
                                           options.keepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(mosq) >= 0) {
        socketOpen = true;
        return;
    }
    SetState(MqttState::kReconnecting, EndText(rc, errno));
    ScheduleRetry(now);
}

void MqttClient::Core::ScheduleRetry(int64_t now) {
    if (stopping.load()) return;
    // A quarter of jitter at most, so that many clients of one broker that restarted do not
    // all come back in the same instant.
    const int64_t jitterNs = static_cast<int64_t>(jitter() % 1000) * (backoffNs / 4) / 1000;
    nextAttemptNs = now + backoffNs + jitterNs;
    if (nextAttemptNs < lastAttemptNs + kMinAttemptSpacingNs) {
        nextAttemptNs = lastAttemptNs + kMinAttemptSpacingNs;
    }
    backoffNs = std::min(backoffNs * 2, kMaxBackoffNs);
}

bool MqttClient::Core::ReadAvailable(int sock, int cap) {
    for (int i = 0; i < cap; ++i) {
        if (mosquitto_loop_read(mosq, 1) != MOSQ_ERR_SUCCESS) return false;
        if (mosquitto_socket(mosq) != sock) return false;
        // One call reads one packet: go on while the kernel holds more bytes.
        int pending = 0;
        if (::ioctl(sock, FIONREAD, &pending) != 0 || pending <= 0) return false;
    }
    return true;
}

void MqttClient::Core::Finish() {
    if (connected) CallHandler([](MqttHandler& h, MqttClient& c) { h.OnStopping(c); });
    // A clean goodbye, so the broker does not publish the will.
    if (socketOpen && mosquitto_disconnect(mosq) == MOSQ_ERR_SUCCESS) {
        const int64_t deadline = MonotonicNs() + kFlushNs;
        while (mosquitto_socket(mosq) >= 0 && mosquitto_want_write(mosq) &&
               MonotonicNs() < deadline) {
            struct pollfd fd = {mosquitto_socket(mosq), POLLOUT, 0};
            if (::poll(&fd, 1, 50) > 0) mosquitto_loop_write(mosq, 1);
        }
    }
    connected = false;
    socketOpen = false;
    SetState(MqttState::kStopped, "");
    MutexLock lock(endMutex);
    threadEnded = true;
    endChanged.notify_all();
}

void MqttClient::Core::SpeakOnly311() {
    mqtt5 = false;
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The CONNECT properties kept for MQTT 5 (see Start) go: 3.1.1 has none.
    mosquitto_connect_bind_v5(mosq, nullptr, 1, options.keepAliveSeconds, nullptr, nullptr);
    Trace("MQTT client: %s speaks only MQTT 3.1.1; using that\n",
          BrokerHostPort(options.broker).c_str());
}

void MqttClient::Core::OnConnect(mosquitto*, void* self, int code) {
    Core& core = *static_cast<Core*>(self);
    if (code == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION && core.mqtt5) {
        // A 3.1.1 broker's answer to an MQTT 5 CONNECT: no refusal, the next attempt is 3.1.1.
        core.refused = true;
        core.backoffNs = kFirstBackoffNs;
        core.SpeakOnly311();
        core.SetState(MqttState::kConnecting, "");
        return;
    }
    if (code != 0) {
        core.refused = true;
        core.SetState(MqttState::kRefused, ConnackText(code, core.mqtt5));
        return;
    }
    core.connected = true;
    core.backoffNs = kFirstBackoffNs;
    // The library formats a line for every packet while anyone listens to its log; only the
    // way in (the TLS handshake) has errors worth hearing.
    mosquitto_log_callback_set(core.mosq, nullptr);
    core.CountAttempt(true);
    {
        MutexLock lock(core.statusMutex);
        core.status.mqtt5 = core.mqtt5;
    }
    core.SetState(MqttState::kConnected, "");
    core.CallHandler([](MqttHandler& h, MqttClient& c) { h.OnConnected(c); });
}

void MqttClient::Core::OnDisconnect(mosquitto*, void* self, int code) {
    Core& core = *static_cast<Core*>(self);
    const int error = errno;
    const bool wasConnected = core.connected;
    core.endTold = true;
    core.connected = false;
    // Whatever libmosquitto had yet to write is dropped with the connection.
    core.inFlight.clear();
    core.queued = 0;
    if (core.stopping.load() || core.refused) {
        // The state says why already: stopping, or the broker's refusal.
    } else {
        core.SetState(MqttState::kReconnecting, core.EndText(code, error));
    }
    if (wasConnected) core.CallHandler([](MqttHandler& h, MqttClient& c) { h.OnDisconnected(c); });
}

void MqttClient::Core::OnPublish(mosquitto*, void* self, int mid, int reason,
                                 const mosquitto_property*) {
    Core& core = *static_cast<Core*>(self);
    const auto confirmed = core.confirming.find(mid);
    if (confirmed != core.confirming.end()) {
        const std::string topic = std::move(confirmed->second);
        core.confirming.erase(confirmed);
        // MQTT 5 reason codes of 0x80 and above are refusals.
        if (reason >= 0x80) {
            const std::string words = ConnackText(reason, true);
            core.CallHandler([&](MqttHandler& h, MqttClient& c) { h.OnRefused(c, topic, words); });
        }
        return;
    }
    // QoS 0 messages are written in the order they were queued.
    if (!core.inFlight.empty()) {
        core.queued -= core.inFlight.front();
        core.inFlight.pop_front();
    }
}

void MqttClient::Core::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    static_cast<Core*>(self)->CallHandler([](MqttHandler& h, MqttClient& c) { h.OnSubscribed(c); });
}

void MqttClient::Core::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    if (message == nullptr || message->topic == nullptr || message->payloadlen < 0) return;
    const MqttMessage m{message->topic, static_cast<const uint8_t*>(message->payload),
                        static_cast<std::size_t>(message->payloadlen), message->retain};
    static_cast<Core*>(self)->CallHandler(
        [&m](MqttHandler& h, MqttClient& c) { h.OnMessage(c, m); });
}

void MqttClient::Core::OnLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
    Core& core = *static_cast<Core*>(self);
    // The library checks the certificate's name itself and says so before OpenSSL's
    // "certificate verify failed".
    if (std::strstr(text, "host name verification failed") != nullptr) core.hostMismatch = true;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the words
    // after the last colon say what went wrong.
    const char* last = std::strrchr(text, ':');
    std::string line = last != nullptr && last[1] != '\0' ? last + 1 : text;
    while (!line.empty() && line.front() == ' ') line.erase(line.begin());
    core.lastError = line.substr(0, 200);
}

MqttClient::MqttClient() = default;

MqttClient::~MqttClient() { Stop(); }

bool MqttClient::Start(MqttClientOptions options, MqttHandler& handler, std::string& error) {
    if (m_thread.joinable()) {
        error = "the client is already running";
        return false;
    }
    if (!options.password.empty() && options.broker.user.empty()) {
        error = "a password needs a user name (mqtt://USER@host)";
        return false;
    }
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "a client certificate needs its key, and a key its certificate";
        return false;
    }
    if (!options.broker.tls && (!options.caFile.empty() || !options.certFile.empty())) {
        error = "certificates are for mqtts:// brokers";
        return false;
    }
    InitLibrary();
    auto core = std::make_shared<Core>();
    core->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    core->mosq = mosquitto_new(nullptr, true, core.get());
    if (core->wakeFd < 0 || core->mosq == nullptr) {
        error = std::string("cannot set up the MQTT client: ") + std::strerror(errno);
        return false;
    }
    mosquitto* const m = core->mosq;
    core->mqtt5 = options.mqtt5;
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION,
                         options.mqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    if (options.mqtt5 && options.maxIncomingBytes > 0) {
        // libmosquitto keeps the CONNECT properties given to mosquitto_connect_bind_v5 for every
        // later connection of the instance, and takes them before it looks at the host: a null
        // host has them kept without the blocking connect this client never makes. The
        // oversized-message tests notice if a libmosquitto stops keeping them.
        mosquitto_property* properties = nullptr;
        mosquitto_property_add_int32(
            &properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
            static_cast<uint32_t>(std::min<std::size_t>(options.maxIncomingBytes, UINT32_MAX)));
        mosquitto_connect_bind_v5(m, nullptr, 1, options.keepAliveSeconds, nullptr, properties);
        mosquitto_property_free_all(&properties);
    }
    // Small messages a few milliseconds apart: Nagle's algorithm would hold each one back
    // until the last is acknowledged.
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    if (!options.broker.user.empty()) {
        const int rc = mosquitto_username_pw_set(
            m, options.broker.user.c_str(),
            options.password.empty() ? nullptr : options.password.text().c_str());
        if (rc != MOSQ_ERR_SUCCESS) {
            error = std::string("cannot use the user name: ") + mosquitto_strerror(rc);
            return false;
        }
        // The library keeps its own copy for every reconnection; this one goes now.
        options.password = Secret();
    }
    if (options.broker.tls) {
        const char* ca = options.caFile.empty() ? nullptr : options.caFile.c_str();
        if (ca == nullptr) mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const int rc =
            mosquitto_tls_set(m, ca, ca == nullptr ? "/etc/ssl/certs" : nullptr,
                              options.certFile.empty() ? nullptr : options.certFile.c_str(),
                              options.keyFile.empty() ? nullptr : options.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error =
                "cannot use the TLS files (" +
                (options.caFile.empty() ? std::string("the system's CA certificates")
                                        : options.caFile) +
                (options.certFile.empty() ? "" : ", " + options.certFile) + "): " +
                LowerFirst(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
            return false;
        }
    }
    if (!options.willTopic.empty()) {
        mosquitto_will_set(m, options.willTopic.c_str(),
                           static_cast<int>(options.willPayload.size()), options.willPayload.data(),
                           0, options.willRetain);
    }
    mosquitto_connect_callback_set(m, &Core::OnConnect);
    mosquitto_disconnect_callback_set(m, &Core::OnDisconnect);
    mosquitto_publish_v5_callback_set(m, &Core::OnPublish);
    mosquitto_subscribe_callback_set(m, &Core::OnSubscribe);
    mosquitto_message_callback_set(m, &Core::OnMessage);

    const bool connectNow = options.connectAtStart;
    core->nextAttemptNs = connectNow ? MonotonicNs() : kNever;
    core->options = std::move(options);
    core->SetState(connectNow ? MqttState::kConnecting : MqttState::kIdle, "");
    core->handler = &handler;
    core->owner = this;
    // Set before the thread starts: its handler calls use it (Publish, Subscribe).
    m_core = core;
    try {
        m_thread = std::thread([core] {
            ::pthread_setname_np(::pthread_self(), core->options.threadName.substr(0, 15).c_str());
            core->threadId = std::this_thread::get_id();
            core->Run();
        });
    } catch (const std::system_error& e) {
        m_core.reset();
        error = std::string("cannot start the MQTT client's thread: ") + e.what();
        return false;
    }
    return true;
}

void MqttClient::Stop() {
    if (!m_thread.joinable()) return;
    m_core->stopping.store(true);
    WakeNow();
    bool ended = false;
    {
        MutexLock lock(m_core->endMutex);
        ended = m_core->endChanged.wait_for(
            m_core->endMutex, kStopWait,
            [this]() REQUIRES(m_core->endMutex) { return m_core->threadEnded; });
    }
    // From here on the thread calls nothing of ours, even one left to end alone.
    m_core->CloseGate();
    if (ended) {
        m_thread.join();
    } else {
        Trace("MQTT client: the network thread did not end in time; it is left to end alone\n");
        m_thread.detach();  // it holds the core, and frees it when it ends
    }
    // The core stays: status() and a late Wake from another thread still find it.
    m_core->SetState(MqttState::kStopped, "");
}

void MqttClient::Wake() {
    if (m_core == nullptr) return;
    const int64_t intervalNs = m_core->options.wakeIntervalMs * kMs;
    if (intervalNs > 0) {
        const int64_t now = MonotonicNs();
        int64_t last = m_core->lastWakeCallNs.load();
        if (now - last < intervalNs || !m_core->lastWakeCallNs.compare_exchange_strong(last, now)) {
            m_core->wakePending.store(true);  // the client's thread serves it shortly
            return;
        }
    }
    WakeNow();
}

void MqttClient::WakeNow() {
    const uint64_t one = 1;
    if (::write(m_core->wakeFd, &one, sizeof one) < 0) {
        // EAGAIN: the counter is full, so a wake-up is pending anyway.
    }
}

MqttStatus MqttClient::status() const {
    if (m_core == nullptr) return MqttStatus{};
    MutexLock lock(m_core->statusMutex);
    return m_core->status;
}

bool MqttClient::Publish(const std::string& topic, const void* payload, std::size_t size,
                         bool retain, bool confirm) {
    Core& core = *m_core;
    ORV_ASSERT(std::this_thread::get_id() == core.threadId);
    if (!core.connected || core.queued + size > kMaxQueuedBytes) return false;
    if (confirm) {
        // Kept by the library until the broker answers; a few at most wait for that (the
        // publisher confirms one message per topic and connection), and the oldest of any
        // the broker never answered are forgotten.
        int mid = 0;
        if (mosquitto_publish(core.mosq, &mid, topic.c_str(), static_cast<int>(size), payload, 1,
                              retain) != MOSQ_ERR_SUCCESS) {
            return false;
        }
        if (core.confirming.size() >= 64) core.confirming.erase(core.confirming.begin());
        core.confirming[mid] = topic;
        return true;
    }
    // Counted first: with nothing queued the library writes at once and reports the message
    // written (OnPublish) before mosquitto_publish returns.
    core.inFlight.push_back(size);
    core.queued += size;
    const int rc = mosquitto_publish(core.mosq, nullptr, topic.c_str(), static_cast<int>(size),
                                     payload, 0, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (!core.inFlight.empty()) {
            core.queued -= core.inFlight.back();
            core.inFlight.pop_back();
        }
        return false;
    }
    return true;
}

bool MqttClient::Subscribe(const std::string& pattern) {
    Core& core = *m_core;
    ORV_ASSERT(std::this_thread::get_id() == core.threadId);
    return core.connected &&
           mosquitto_subscribe(core.mosq, nullptr, pattern.c_str(), 0) == MOSQ_ERR_SUCCESS;
}

void MqttClient::SetWill(const std::string& topic, const std::string& payload, bool retain) {
    Core& core = *m_core;
    ORV_ASSERT(std::this_thread::get_id() == core.threadId);
    mosquitto_will_set(core.mosq, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                       0, retain);
}

void MqttClient::Connect() {
    Core& core = *m_core;
    ORV_ASSERT(std::this_thread::get_id() == core.threadId);
    if (core.socketOpen || core.nextAttemptNs != kNever) return;
    core.nextAttemptNs = std::max(MonotonicNs(), core.lastAttemptNs + kMinAttemptSpacingNs);
    if (core.State() == MqttState::kIdle) core.SetState(MqttState::kConnecting, "");
}

bool MqttClient::connected() const { return m_core->connected; }

std::size_t MqttClient::queuedBytes() const { return m_core->queued; }
