#include "platform/session_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diag.h"

namespace {

// The socket named by the address's first unix entry, or -1.
int ConnectTo(const std::string& address) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::string path;
    bool abstract = false;
    for (const char* key : {"unix:path=", "unix:abstract="}) {
        const std::size_t at = address.find(key);
        if (at == std::string::npos) continue;
        path = address.substr(at + std::strlen(key));
        path = path.substr(0, path.find_first_of(",;"));
        abstract = key[5] == 'a';
        break;
    }
    if (path.empty() || path.size() + 1 >= sizeof where.sun_path) return -1;
    std::memcpy(where.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool SessionBusAnswers(const std::string& address, int timeoutMs) {
    const int fd = ConnectTo(address);
    if (fd < 0) return false;
    // A bus answers the opening of the authentication with OK or REJECTED: any reply will do.
    char hello[64];
    const int length = std::snprintf(hello, sizeof hello, "%cAUTH EXTERNAL\r\n", '\0');
    bool answered = false;
    if (::send(fd, hello, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length) {
        pollfd wait{fd, POLLIN, 0};
        char reply[16];
        answered = ::poll(&wait, 1, timeoutMs) == 1 && ::recv(fd, reply, sizeof reply, 0) > 0;
    }
    ::close(fd);
    return answered;
}

void AvoidASilentSessionBus(int timeoutMs) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') return;
    if (SessionBusAnswers(address, timeoutMs)) return;
    Trace("the session bus %s does not answer; going on without it\n", address);
    // Unset, the bus library would start one of its own through the X server.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-session-bus", 1);
}
