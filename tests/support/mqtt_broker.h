// A real mosquitto broker for the tests and benchmarks: `mosquitto -c CONF` on 127.0.0.1 on a
// free port, with a configuration file written here (anonymous or password clients, an
// optional TLS listener), stopped again by the destructor. Restart keeps the port, so clients
// see the broker go away and come back. One thread uses an object; needs no GoogleTest.
#pragma once

#include <sys/types.h>

#include <string>

struct BrokerOptions {
    // Clients must log in as `user` with `password` (anonymous clients are refused).
    std::string user;
    std::string password;
    // A TLS listener with this server certificate and key (PEM) instead of a plain one.
    std::string certFile;
    std::string keyFile;
    // Extra configuration lines.
    std::string extra;
};

class TestBroker {
  public:
    explicit TestBroker(BrokerOptions options = {});
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // Writes the configuration and starts the broker; true once it accepts connections
    // (within ten seconds).
    bool Start();
    // SIGTERM, then SIGKILL after five seconds; waits for it to end.
    void Stop();
    bool Restart() {
        Stop();
        return Start();
    }

    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    // "mqtt://127.0.0.1:PORT", or mqtts:// with TLS.
    std::string url() const;
    // What the broker logged, for a failing test's message.
    std::string Log() const;
    const std::string& folder() const { return m_folder; }

  private:
    bool StartOnce();

    BrokerOptions m_options;
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_started = false;  // it has run once: the port is its own
};

// A free TCP port on 127.0.0.1 (bound and released at once).
int FreeLocalPort();

// A private CA, a server certificate for `serverNames` (a subjectAltName value) and a client
// certificate, both signed by it, made with openssl in `folder`: ca.pem, server.pem,
// server.key, client.pem, client.key. False when openssl fails.
bool MakeTestCertificates(const std::string& folder,
                          const std::string& serverNames = "IP:127.0.0.1,DNS:localhost");
