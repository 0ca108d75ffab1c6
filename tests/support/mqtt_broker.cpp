#include "tests/support/mqtt_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Runs a program to its end; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    // The pointers borrow the strings in `args`, which outlive the spawn; the cast only satisfies
    // the spawn call's signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: stdout becomes the log first, then stderr is
    // made a copy of it. Appending keeps what earlier programs wrote.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // Death by a signal also gives -1, which no exit status (0 to 255) can be mistaken for.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One connection attempt on the loopback address, closed at once; it succeeds only when something
// is listening on the port.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok =
        ::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string Broker() {
    // Debian installs the broker in /usr/sbin, outside a user's PATH.
    return ::access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
}

}  // namespace

// The zeroed address leaves the port at 0, which asks the kernel to choose one; getsockname then
// reads the choice back. Returns 0 when either call fails.
int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The port is chosen here so that url() has one before Start, but a first Start may still move to
// another: read url() after Start has succeeded.
TestBroker::TestBroker(BrokerOptions options) : m_options(std::move(options)) {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array. If it fails,
    // m_folder stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/orvane-broker.XXXXXX";
    if (::mkdtemp(pattern) != nullptr) m_folder = pattern;
    m_port = FreeLocalPort();
}

TestBroker::~TestBroker() {
    // The broker must have ended before its folder goes, since it still has its log open there.
    Stop();
    if (!m_folder.empty()) {
        const std::string command = "rm -rf '" + m_folder + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
}

// The scheme depends on certFile alone, the same test by which StartOnce decides whether to write
// the TLS lines.
std::string TestBroker::url() const {
    return std::string(m_options.certFile.empty() ? "mqtt" : "mqtts") +
           "://127.0.0.1:" + std::to_string(m_port);
}

// Covers every start of this object and the password tool, because they all append to one file;
// empty when there is no log yet.
std::string TestBroker::Log() const {
    std::ifstream in(m_folder + "/broker.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TestBroker::Start() {
    if (m_pid > 0) return true;
    // Another test may take the free port between its release and the broker's bind: the
    // first start then tries other ports; a restart keeps its port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce()) return true;
        // m_started survives Stop, so a failed restart reports false rather than moving to a port
        // the clients do not know.
        if (m_started) return false;
        m_port = FreeLocalPort();
    }
    return false;
}

bool TestBroker::StartOnce() {
    const std::string conf = m_folder + "/broker.conf";
    const std::string log = m_folder + "/broker.log";
    {
        // The inner scope closes the stream, which flushes the whole file to disk before the
        // broker is spawned to read it.
        std::ofstream out(conf);
        // Run as root, mosquitto would become the user 'mosquitto', who cannot read the
        // test's folder; as anyone else it stays who it is.
        const struct passwd* user = ::getpwuid(::geteuid());
        if (user != nullptr) out << "user " << user->pw_name << "\n";
        out << "listener " << m_port << " 127.0.0.1\n"
            << "persistence false\n"
            << "log_dest stderr\n"
            << "log_type error\nlog_type warning\nlog_type notice\n";
        if (!m_options.certFile.empty()) {
            out << "certfile " << m_options.certFile << "\n"
                << "keyfile " << m_options.keyFile << "\n";
        }
        if (m_options.user.empty()) {
            out << "allow_anonymous true\n";
        } else {
            // The password file has to exist before the broker starts. -c creates it afresh on
            // each start and -b takes the password from the command line instead of prompting.
            const std::string passwords = m_folder + "/passwords";
            if (RunProgram(
                    {"mosquitto_passwd", "-b", "-c", passwords, m_options.user, m_options.password},
                    log) != 0) {
                return false;
            }
            out << "allow_anonymous false\npassword_file " << passwords << "\n";
        }
        // Written as it stands after the other settings, so several extra lines need their own
        // line breaks.
        out << m_options.extra;
    }
    const std::string broker = Broker();
    std::vector<char*> argv = {const_cast<char*>(broker.c_str()), const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The reverse of RunProgram's order: the log is opened as stderr, where log_dest sends the
    // messages, and stdout is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const int rc = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // After a failed spawn the pid has no defined value; -1 keeps Stop from signalling it.
        m_pid = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(m_port)) {
            m_started = true;
            return true;
        }
        int status = 0;
        // WNOHANG gives 0 while the broker runs and its pid once it has ended, so an early exit is
        // noticed within about one 10 ms round instead of after the full ten seconds. The call
        // also reaps the child.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended: a bad configuration, or the port was taken
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Does nothing when no child is on record, so the destructor may follow an explicit Stop.
void TestBroker::Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // A result of 0 means still running; anything else ends the loop with nothing left to wait
    // for. After SIGKILL the wait can block, as that signal cannot be caught or ignored.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kernel may give a reaped pid to another process, so it must not be kept for a later
    // kill.
    m_pid = -1;
}

bool MakeTestCertificates(const std::string& folder, const std::string& serverNames) {
    const std::string log = folder + "/openssl.log";
    const std::string ca = folder + "/ca";
    const auto signedBy = [&](const std::string& name, const std::string& subject,
                              const std::string& names) {
        const std::string path = folder + "/" + name;
        std::ofstream(path + ".ext") << "subjectAltName=" << names << "\n";
        return RunProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
                           "-keyout", path + ".key", "-out", path + ".csr"},
                          log) == 0 &&
               RunProgram({"openssl", "x509", "-req", "-in", path + ".csr", "-CA", ca + ".pem",
                           "-CAkey", ca + ".key", "-CAcreateserial", "-days", "2", "-extfile",
                           path + ".ext", "-out", path + ".pem"},
                          log) == 0;
    };
    return RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                       "-subj", "/CN=Orvane Test CA", "-keyout", ca + ".key", "-out", ca + ".pem"},
                      log) == 0 &&
           signedBy("server", "/CN=broker", serverNames) &&
           signedBy("client", "/CN=viewer", "DNS:viewer");
}
