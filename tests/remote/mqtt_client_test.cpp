// The MQTT client against a real mosquitto broker: messages both ways with the retain flag,
// a broker that comes up late or refuses the login (MQTT 3.1.1 and 5), one that speaks only
// 3.1.1, the largest message announced to the broker, TLS with the right and a wrong CA, a
// client certificate refused and a broker certificate for another name, and a bounded Stop
// when the far end accepts the connection but never answers.
#include "platform/mqtt_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mqtt_broker.h"
#include "tests/support/port_doubles.h"

namespace {

using namespace std::chrono_literals;

// Records what the client hands over, and publishes on the client's thread what the test
// asks for (Publish is for handler calls only).
class Recorder : public MqttHandler {
  public:
    // An owned copy of one message. The text is built from pointer and length, so zero bytes
    // survive and the test can read it after the handler call has returned.
    struct Received {
        std::string topic;
        std::string payload;
        bool retained;
    };
    struct Outgoing {
        std::string topic;
        std::string payload;
        bool retain;
    };

    // OnConnected reads this on the client's thread without the mutex, so changing it while the
    // client runs would be a data race.
    std::vector<std::string> subscribe;  // set before Start

    // Queues first and wakes second, so the OnWake call that follows finds the message. The inner
    // scope gives the mutex back before Wake, since OnWake takes the same one.
    void Send(MqttClient& client, Outgoing message) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_outgoing.push_back(std::move(message));
        }
        client.Wake();
    }
    // Returns a copy made under the lock, so the test can index it while the client's thread goes
    // on appending.
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int connects() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connects;
    }
    int subscribed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_subscribed;
    }
    int published() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_published;
    }

    // Runs once per connection, so a reconnect asks for the same patterns again. connects() rises
    // when the subscriptions have been asked for, not when they are granted; a test that must not
    // miss a message waits on subscribed() instead.
    void OnConnected(MqttClient& client) override {
        for (const std::string& pattern : subscribe) client.Subscribe(pattern);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_connects;
    }
    void OnSubscribed(MqttClient&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_subscribed;
    }
    void OnMessage(MqttClient&, const MqttMessage& m) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(
            {m.topic, std::string(reinterpret_cast<const char*>(m.payload), m.size), m.retained});
    }
    // One wake-up may stand for several Send calls, so the whole queue is taken. Swapping it out
    // keeps Publish outside the mutex, and a wake-up that finds the queue empty does nothing.
    void OnWake(MqttClient& client) override {
        std::vector<Outgoing> outgoing;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            outgoing.swap(m_outgoing);
        }
        for (const Outgoing& o : outgoing) {
            const bool ok = client.Publish(o.topic, o.payload.data(), o.payload.size(), o.retain);
            std::lock_guard<std::mutex> lock(m_mutex);
            // Adds one for a message Publish took and zero for one it turned down. A message
            // turned down is not queued again, so a test waiting for published() would time out.
            m_published += ok;
        }
    }

  private:
    std::mutex m_mutex;
    std::vector<Outgoing> m_outgoing;
    std::vector<Received> m_received;
    int m_connects = 0;
    int m_subscribed = 0;
    int m_published = 0;
};

// A function with a return value cannot use ASSERT, so a URL that fails to parse is reported and
// the caller goes on with the options as they stand.
MqttClientOptions Options(const std::string& url) {
    MqttClientOptions options;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(url, options.broker, error)) << error;
    return options;
}

bool Connected(const MqttClient& client) { return client.status().state == MqttState::kConnected; }

TEST(MqttClient, CarriesMessagesBothWaysWithTheRetainFlag) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // Handlers are declared before the clients that call them, here and in the other tests, so
    // that they are destroyed after them.
    Recorder sender;
    MqttClient publisher;
    std::string error;
    ASSERT_TRUE(publisher.Start(Options(broker.url()), sender, error)) << error;
    // Recorder does not retry, so the connection has to stand before the first Send.
    ASSERT_TRUE(WaitUntil([&] { return Connected(publisher); }));
    // A retained message is there for a subscriber that comes later; a plain one is not.
    sender.Send(publisher, {"t/kept", "first", true});
    sender.Send(publisher, {"t/gone", "lost", false});
    // Both hand-overs come before the subscriber starts. If t/gone reached the broker after the
    // subscription, it would be delivered like any live message and spoil the count of two below.
    ASSERT_TRUE(WaitUntil([&] { return sender.published() == 2; }));

    Recorder receiver;
    receiver.subscribe = {"t/#"};
    MqttClient subscriber;
    ASSERT_TRUE(subscriber.Start(Options(broker.url()), receiver, error)) << error;
    // The subscription must be granted before t/live goes out: it is not retained, so the broker
    // would keep no copy for a late subscriber.
    ASSERT_TRUE(WaitUntil([&] { return receiver.subscribed() == 1; }));
    // The length is given because the text starts with a zero byte, at which the plain constructor
    // would stop: three odd bytes and six characters make nine.
    const std::string binary("\0\xff\x01 bytes", 9);
    sender.Send(publisher, {"t/live", binary, false});
    // The retained message comes with the subscription and the live one after it, which fixes the
    // order of the two entries checked below.
    ASSERT_TRUE(WaitUntil([&] { return receiver.received().size() == 2; }));
    const auto got = receiver.received();
    EXPECT_EQ(got[0].topic, "t/kept");
    EXPECT_EQ(got[0].payload, "first");
    EXPECT_TRUE(got[0].retained);
    EXPECT_EQ(got[1].topic, "t/live");
    EXPECT_EQ(got[1].payload, binary);
    EXPECT_FALSE(got[1].retained);
    EXPECT_EQ(subscriber.status().connects, 1u);
}

TEST(MqttClient, WaitsForABrokerThatComesUpLateAndAgainAfterItRestarts) {
    TestBroker broker;
    Recorder handler;
    handler.subscribe = {"t/#"};
    MqttClient client;
    std::string error;
    // The broker object knows its URL before it runs, so the first attempts meet a closed port.
    // Start still succeeds, because an unreachable broker is a matter for the status and not a
    // start error.
    ASSERT_TRUE(client.Start(Options(broker.url()), handler, error)) << error;
    EXPECT_TRUE(WaitUntil([&] {
        return MqttStatusText(client.status()) == "reconnecting: connection refused";
    })) << MqttStatusText(client.status());

    ASSERT_TRUE(broker.Start()) << broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return handler.subscribed() == 1; }));
    ASSERT_TRUE(broker.Restart()) << broker.Log();
    // The client subscribes again on its new connection (subscriptions die with the old).
    EXPECT_TRUE(WaitUntil([&] { return handler.subscribed() == 2; }, 20s))
        << MqttStatusText(client.status());
    // One connection for each run of the broker; the refused attempts before and between them do
    // not count.
    EXPECT_EQ(handler.connects(), 2);
}

struct LoginCase {
    bool mqtt5;
    const char* password;
    const char* state;  // expected status text
};

class MqttLogin : public ::testing::TestWithParam<LoginCase> {};

// Runs once per LoginCase. The user name comes in with the URL and the password separately as a
// Secret, and the same wording is expected from both protocol versions although each has its own
// refusal codes.
TEST_P(MqttLogin, ARefusedLoginSaysWhyAndIsTriedAgainAtMostOnceASecond) {
    const LoginCase& c = GetParam();
    TestBroker broker({"robot", "right", "", "", ""});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    Recorder handler;
    MqttClient client;
    MqttClientOptions options = Options("mqtt://robot@127.0.0.1:" + std::to_string(broker.port()));
    options.password = Secret(c.password);
    options.mqtt5 = c.mqtt5;
    std::string error;
    // Taken before Start, so the measured time covers the first attempt and both waits after it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Start(std::move(options), handler, error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return MqttStatusText(client.status()) == c.state; }))
        << MqttStatusText(client.status());
    // The cases with the right password end here; the rest is about how refusals are repeated.
    if (std::string(c.state) == "connected") return;
    ASSERT_TRUE(WaitUntil([&] { return client.status().attempts >= 3; }, 20s));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Back-off: one second, then two, so three attempts take three seconds at least.
    EXPECT_GE(seconds, 2.9);
    // A refused login is an attempt but not a connection, so neither the counter nor OnConnected
    // moves.
    EXPECT_EQ(client.status().connects, 0u);
    EXPECT_EQ(handler.connects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MqttLogin,
                         ::testing::Values(LoginCase{false, "wrong", "refused: not authorised"},
                                           LoginCase{true, "wrong", "refused: not authorised"},
                                           LoginCase{false, "right", "connected"},
                                           LoginCase{true, "right", "connected"}));

// Counts OnWake calls and keeps the value the test had set when the last one ran.
class WakeCounter : public MqttHandler {
  public:
    std::atomic<int> value{0};
    // Starts at a value the test does not store, so it cannot be mistaken for one that was served.
    std::atomic<int> seen{-1};
    std::atomic<int> wakes{0};
    // Reads the value current at the time of the call, so one wake-up can serve many Wake calls
    // and still see the newest value.
    void OnWake(MqttClient&) override {
        seen.store(value.load());
        wakes.fetch_add(1);
    }
};

// With interval 0 only the arrival of the last value is checked; with 40 ms the number of wake-ups
// is bounded as well.
TEST(MqttClient, WakesWithinTheIntervalAreServedTogetherAndTheLastIsNeverLost) {
    for (const int64_t interval : {int64_t{0}, int64_t{40}}) {
        WakeCounter handler;
        MqttClient client;
        MqttClientOptions options = Options("mqtt://127.0.0.1:1");  // no broker needed
        // No connection is attempted, so this also shows that wake-ups are served while the client
        // is offline.
        options.connectAtStart = false;
        options.wakeIntervalMs = interval;
        std::string error;
        ASSERT_TRUE(client.Start(std::move(options), handler, error)) << error;
        for (int i = 1; i <= 200; ++i) {
            // The value is stored before Wake. The other way round, the last wake-up could run in
            // between, read 199 and leave 200 unseen.
            handler.value.store(i);
            client.Wake();
        }
        // The last value is served, however the calls were grouped.
        EXPECT_TRUE(WaitUntil([&] { return handler.seen.load() == 200; })) << interval;
        // 200 calls take well under a millisecond: one wake-up, and one for what it held back.
        if (interval > 0) {
            // Two are expected; the rest is room for a slow machine on which the loop spreads over
            // several intervals.
            EXPECT_LE(handler.wakes.load(), 5);
        }
    }
}

TEST(MqttClient, StopIsBoundedWhenTheFarEndNeverAnswers) {
    // A listener whose connections the kernel completes but nobody ever reads.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind picks a free one and getsockname below reads back which.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<struct sockaddr*>(&address), &size), 0);
    Recorder handler;
    MqttClient client;
    std::string error;
    ASSERT_TRUE(client.Start(Options("mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port))),
                             handler, error))
        << error;
    // The first attempt has begun, so Stop meets a client whose login gets no reply.
    ASSERT_TRUE(WaitUntil([&] { return client.status().attempts == 1; }));
    const auto start = std::chrono::steady_clock::now();
    client.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    // Checked without waiting: the client must already be stopped when Stop returns.
    EXPECT_EQ(client.status().state, MqttState::kStopped);
    ::close(listener);
}

TEST(MqttClient, TlsConnectsWithTheBrokersCaAndReportsAWrongOne) {
    TestBroker plain;  // only for its temporary folder
    const std::string good = plain.folder() + "/good";
    // A second, unrelated set of certificates. Its CA did not sign the broker's certificate,
    // though it is made in the same way.
    const std::string other = plain.folder() + "/other";
    ASSERT_EQ(::mkdir(good.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_TRUE(MakeTestCertificates(good));
    ASSERT_TRUE(MakeTestCertificates(other));
    TestBroker broker({"", "", good + "/server.pem", good + "/server.key", ""});
    ASSERT_TRUE(broker.Start()) << broker.Log();

    Recorder handler;
    MqttClient trusted;
    MqttClientOptions options = Options(broker.url());
    options.caFile = good + "/ca.pem";
    std::string error;
    ASSERT_TRUE(trusted.Start(std::move(options), handler, error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return Connected(trusted); })) << MqttStatusText(trusted.status());

    MqttClient stranger;
    // The options were moved into the first client, so they are built afresh. Only the CA file
    // differs from that client's, which pins the failure on the certificate check.
    options = Options(broker.url());
    options.caFile = other + "/ca.pem";
    ASSERT_TRUE(stranger.Start(std::move(options), handler, error)) << error;
    EXPECT_TRUE(WaitUntil([&] {
        return MqttStatusText(stranger.status()) == "reconnecting: TLS: certificate verify failed";
    })) << MqttStatusText(stranger.status());
    // The failure ends the attempt, not the client: it goes on trying.
    EXPECT_TRUE(WaitUntil([&] { return stranger.status().attempts >= 2; }, 10s));
}

TEST(MqttClient, TlsSaysWhyTheClientCertificateOrTheBrokersNameIsNotTaken) {
    TestBroker scratch;  // only for its temporary folder
    const std::string good = scratch.folder() + "/good";
    const std::string other = scratch.folder() + "/other";
    const std::string named = scratch.folder() + "/named";
    for (const std::string& folder : {good, other, named}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    ASSERT_TRUE(MakeTestCertificates(good));
    ASSERT_TRUE(MakeTestCertificates(other));
    ASSERT_TRUE(MakeTestCertificates(named, "DNS:broker.example"));
    // One broker that asks every client for a certificate of its CA, one whose own
    // certificate is made out to another name.
    TestBroker strict({"", "", good + "/server.pem", good + "/server.key",
                       "cafile " + good + "/ca.pem\nrequire_certificate true\n"});
    // The same on TLS 1.2, where the broker refuses a certificate inside the handshake, so
    // its alert always arrives (under 1.3 it comes after, and a reset may take it away).
    TestBroker strict12({"", "", good + "/server.pem", good + "/server.key",
                         "cafile " + good +
                             "/ca.pem\nrequire_certificate true\n"
                             "tls_version tlsv1.2\n"});
    TestBroker misnamed({"", "", named + "/server.pem", named + "/server.key", ""});
    ASSERT_TRUE(strict.Start()) << strict.Log();
    ASSERT_TRUE(strict12.Start()) << strict12.Log();
    ASSERT_TRUE(misnamed.Start()) << misnamed.Log();
    const std::string nobody = "mqtts://127.0.0.1:" + std::to_string(FreeLocalPort());
    const struct {
        std::string url;
        std::string ca, cert, key;
        const char* state;
    } cases[] = {
        {strict.url(), good + "/ca.pem", "", "",
         "reconnecting: TLS: the broker wants a client certificate (tlsv13 alert certificate "
         "required)"},
        {strict12.url(), good + "/ca.pem", other + "/client.pem", other + "/client.key",
         "reconnecting: TLS: the broker does not take the client certificate (tlsv1 alert "
         "unknown ca)"},
        {strict.url(), good + "/ca.pem", good + "/client.pem", good + "/client.key", "connected"},
        {misnamed.url(), named + "/ca.pem", "", "",
         "reconnecting: TLS: the broker's certificate is not made out to 127.0.0.1"},
        // A TLS attempt at a port that refuses it ends as a plain one does, and the next
        // follows.
        {nobody, good + "/ca.pem", "", "", "reconnecting: connection refused"},
    };
    // Under TLS 1.3 the broker's alert about the client's certificate comes after the client's
    // side of the handshake is done; a client that writes its CONNECT just as the broker hangs
    // up gets a reset that can discard the alert, and then knows only that the handshake
    // failed. So a fresh client tries again (each has its own first attempt at once) until one
    // reads the alert; the words must come in one of a few.
    const std::string lost = "reconnecting: TLS: handshake failed";
    for (const auto& c : cases) {
        std::string seen;
        for (int attempt = 0; attempt < 5 && seen != c.state; ++attempt) {
            Recorder handler;
            MqttClient client;
            MqttClientOptions options = Options(c.url);
            options.caFile = c.ca;
            options.certFile = c.cert;
            options.keyFile = c.key;
            std::string error;
            ASSERT_TRUE(client.Start(std::move(options), handler, error)) << error;
            EXPECT_TRUE(WaitUntil([&] {
                seen = MqttStatusText(client.status());
                return seen == c.state || seen == lost;
            })) << seen;
            if (seen == c.state && c.url == nobody) {
                EXPECT_TRUE(WaitUntil([&] { return client.status().attempts >= 2; }));
            }
        }
        EXPECT_EQ(seen, c.state);
    }
}

// A broker of the days before MQTT 5: it answers an MQTT 5 CONNECT as 3.1.1 says it must
// ("unacceptable protocol version") and takes a 3.1.1 one. It records the protocol level of
// every CONNECT.
class Only311Broker {
  public:
    Only311Broker() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<struct sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Only311Broker() {
        m_stop.store(true);
        m_thread.join();
        for (int fd : m_open) ::close(fd);
        ::close(m_listener);
    }
    int port() const { return m_port; }
    std::vector<int> levels() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_levels;
    }

  private:
    void Serve() {
        while (!m_stop.load()) {
            struct pollfd ready = {m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // CONNECT: 0x10, a one-byte length, "\0\4MQTT", then the protocol level.
            uint8_t connect[9] = {};
            std::size_t got = 0;
            while (got < sizeof connect) {
                const ssize_t n = ::read(fd, connect + got, sizeof connect - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            const int level = got == sizeof connect ? connect[8] : -1;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_levels.push_back(level);
            }
            const uint8_t connack[4] = {0x20, 2, 0, static_cast<uint8_t>(level == 4 ? 0 : 1)};
            if (::write(fd, connack, sizeof connack) != sizeof connack || level != 4) {
                ::close(fd);
            } else {
                m_open.push_back(fd);
            }
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<int> m_open;  // the server's thread
    std::mutex m_mutex;
    std::vector<int> m_levels;
};

TEST(MqttClient, SpeaksMqtt5AndOnly311ToABrokerThatKnowsNoOther) {
    Only311Broker old;
    Recorder handler;
    MqttClient client;
    std::string error;
    ASSERT_TRUE(
        client.Start(Options("mqtt://127.0.0.1:" + std::to_string(old.port())), handler, error))
        << error;
    ASSERT_TRUE(WaitUntil([&] { return Connected(client); })) << MqttStatusText(client.status());
    EXPECT_EQ(old.levels(), (std::vector<int>{5, 4}));
    EXPECT_FALSE(client.status().mqtt5);
    EXPECT_EQ(client.status().connects, 1u);
    client.Stop();

    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttClient current;
    ASSERT_TRUE(current.Start(Options(broker.url()), handler, error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return Connected(current); }));
    EXPECT_TRUE(current.status().mqtt5);
}

TEST(MqttClient, TheBrokerIsToldTheLargestMessageAndKeepsLargerOnesAway) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    Recorder limited;
    Recorder open;
    limited.subscribe = open.subscribe = {"t/#"};
    MqttClient small;
    MqttClient any;
    MqttClientOptions options = Options(broker.url());
    options.maxIncomingBytes = 4096;
    std::string error;
    ASSERT_TRUE(small.Start(std::move(options), limited, error)) << error;
    ASSERT_TRUE(any.Start(Options(broker.url()), open, error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return limited.subscribed() == 1 && open.subscribed() == 1; }));
    Recorder sender;
    MqttClient publisher;
    ASSERT_TRUE(publisher.Start(Options(broker.url()), sender, error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return Connected(publisher); }));
    sender.Send(publisher, {"t/big", std::string(100000, 'b'), false});
    sender.Send(publisher, {"t/small", "s", false});
    ASSERT_TRUE(WaitUntil([&] { return open.received().size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return limited.received().size() == 1; }));
    EXPECT_EQ(limited.received()[0].topic, "t/small");
    EXPECT_EQ(open.received()[0].payload.size(), 100000u);
}

TEST(MqttClient, StartRefusesOptionsThatCannotWork) {
    struct Case {
        const char* url;
        const char* password;
        const char* ca;
        const char* cert;
        const char* key;
        const char* error;
    };
    // The first three rows hold combinations that contradict themselves. The last is well formed,
    // but its CA file does not exist.
    const Case cases[] = {
        {"mqtt://127.0.0.1", "secret", "", "", "", "a password needs a user name"},
        {"mqtts://127.0.0.1", "", "", "/tmp/c.pem", "", "a client certificate needs its key"},
        {"mqtt://127.0.0.1", "", "/tmp/ca.pem", "", "", "certificates are for mqtts://"},
        {"mqtts://127.0.0.1", "", "/nonexistent/ca.pem", "", "", "cannot use the TLS files"},
    };
    for (const Case& c : cases) {
        Recorder handler;
        MqttClient client;
        MqttClientOptions options = Options(c.url);
        options.password = Secret(c.password);
        options.caFile = c.ca;
        options.certFile = c.cert;
        options.keyFile = c.key;
        std::string error;
        EXPECT_FALSE(client.Start(std::move(options), handler, error)) << c.url;
        // rfind from position 0 tests for a prefix, so the message may go on with details after
        // the expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(client.status().state, MqttState::kStopped);
    }
}

}  // namespace
