#include "comm/port_open.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error_text.h"
#include "comm/port_advice.h"
#include "platform/port_names.h"

namespace {

// Where `path` leads: through the port link (and a by-id link behind it) to the device node
// when it exists, else as far as the links go.
std::string ResolvedDevice(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        ::free(real);
        return resolved;
    }
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : path;
}

// The step that failed, as a user reads it.
const char* Doing(const char* call) {
    if (std::strcmp(call, "open") == 0) return "open";
    if (std::strcmp(call, "flock") == 0) return "claim";
    if (std::strcmp(call, "tcgetattr") == 0) return "use";
    return "set up the line of";
}

}  // namespace

PortOpening OpenPort(const std::string& name) {
    PortOpening opening;
    const std::string path = PortDevicePath(name.c_str());
    const int n = ComPortNumber(name.c_str());
    opening.throughLink = n > 0 && HasPortLink(n);
    // Resolved afresh on every open: a replugged adapter may sit behind a new device node.
    opening.device = ResolvedDevice(path);
    std::unique_ptr<SerialPort> port = OpenSerialPort(path, kDashboardLine, opening.failure);
    if (port == nullptr) {
        opening.advice = PortOpenAdvice(opening.failure.error, PortDeviceDescription(name.c_str()));
        return opening;
    }
    opening.source = std::make_unique<SerialSource>(std::move(port));
    return opening;
}

std::string DescribeFailure(const PortOpening& opening) {
    char buf[256];
    const char* text = SystemErrorText(opening.failure.error, buf, sizeof buf);
    std::string line =
        std::string("Could not ") + Doing(opening.failure.call) + " " + opening.device + ": ";
    line += text != nullptr ? text : "error " + std::to_string(opening.failure.error);
    return line + ".";
}
