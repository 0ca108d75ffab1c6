#include "app/command_line.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/man_sections.h"
#include "base/version.h"
#include "comm/remote_payload.h"
#include "platform/broker_options.h"
#include "platform/capture_file.h"
#include "platform/port_names.h"
#include "settings/settings_file.h"

namespace {

const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "open this port at start in place of the settings file's; a\n"
     "device path (such as /dev/pts/3) is opened as COM1 for this run"},
    {"record-all", 0, nullptr,
     "keep every port session in the recordings folder for this run\n"
     "(as File > Keep Every Session does for good)"},
    {"remote", 0, "URL",
     "watch a robot's stream from an MQTT broker in place of a\n"
     "port: mqtt[s]://[USER@]HOST[:PORT]/NAME"},
    {"robots", 0, "URL",
     "open the Robots window on every robot of an MQTT broker\n"
     "in place of the dashboard: mqtt[s]://[USER@]HOST[:PORT]"},
    {"password-file", 0, "FILE", kPasswordFileHelp},
    {"ca", 0, "FILE", kCaHelp},
    {"cert", 0, "FILE", kCertHelp},
    {"key", 0, "FILE", kKeyHelp},
    {"settings", 0, "FILE", "apply FILE at start in place of ./orvane.cfg (so does FILE.cfg)"},
    {"full-screen", 0, nullptr, "show the dashboard on the whole screen (View > Full Screen, F11)"},
    {"trace", 0, nullptr, "write the trace to standard error (so does ORVANE_TRACE=1)"},
    {"version", 0, nullptr, "print the version and exit"},
};

const char kSummary[] = "The live dashboard of the operator interface's serial stream.";
// The manual page says more than --help; lines in the form of platform/command_line.h.
const char kDescription[] =
    "Orvane opens one window over a fixed dashboard picture: 32 LEDs and 16 read-outs that\n"
    "follow the frames the operator interface streams out of its dashboard serial port at\n"
    "19200 baud. Only packets whose CRC and sequence number are right are shown; when none\n"
    "has come for a second the values look stale. The port, the display rate and the labels\n"
    "are kept in a settings file; the menus load, save and change them.\n"
    "\n"
    "A capture file as the argument (FILE.pcap, as File > Record Stream... writes it) is\n"
    "played in the window at start, in place of the port, with a transport bar to play,\n"
    "pause, step, seek and mark it; Back to Live opens the port (or the remote stream)\n"
    "again.\n"
    "\n"
    "Without hardware, the simulator of orvane-tool stands in for the operator interface:\n"
    "  orvane-tool simulate --pty --as COM1 &\n"
    "  orvane";

// A settings file named on the command line must be there, readable and a settings file: a
// typo would otherwise start the dashboard on the defaults in silence.
int CheckSettings(const std::string& path) {
    std::string why;
    if (CheckSettingsFile(path.c_str(), why)) return -1;
    if (!why.empty()) return CommandFailure(kDashboardCommand, "%s: %s", path.c_str(), why.c_str());
    return CommandFailure(kDashboardCommand, "cannot read the settings file %s: %s", path.c_str(),
                          std::strerror(errno));
}

// A recording named there must be there and readable.
int CheckReadable(const std::string& path, const char* what) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return CommandFailure(kDashboardCommand, "cannot read the %s %s: %s", what, path.c_str(),
                              std::strerror(errno));
    }
    ::close(fd);
    return -1;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The length is tested first, so the pointer cannot fall before the start of a short text.
    // Case is ignored: "RUN.PCAP" ends with ".pcap".
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// A capture by its name, or else by its first bytes.
bool IsRecording(const std::string& path) {
    // The name decides before the file is opened, so a missing "run.pcap" still counts as a
    // recording and CheckReadable later reports it as one.
    if (EndsWith(path, ".pcap") || EndsWith(path, ".pcapng")) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened is taken for a settings file, and CheckReadable then gives the
    // reason under that name.
    if (fd < 0) return false;
    uint8_t magic[4] = {};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // A file shorter than four bytes is not a recording; the length test also keeps a failed read
    // (-1) from being judged by the zeroed bytes.
    return got == static_cast<ssize_t>(sizeof magic) && IsCaptureMagic(magic, sizeof magic);
}

}  // namespace

const CommandDef kDashboardCommand{"orvane", "[FILE.cfg|FILE.pcap]", kSummary, kOptions, nullptr};

namespace {

// --remote and the broker options that go with it; -1 when all is well, else the exit status
// after one line.
int RemoteFromCommandLine(const ParsedCommandLine& parsed, CommandLine& options) {
    const CommandDef& c = kDashboardCommand;
    if (!options.robotsUrl.empty()) {
        if (!options.remoteUrl.empty() || options.comPort != 0 || !options.device.empty() ||
            !options.recording.empty()) {
            return UsageError(c, "--robots opens no port, remote stream or recording");
        }
        std::string path;
        if (const int status =
                BrokerFromCommandLine(c, options.robotsUrl.c_str(), parsed, options.broker, path);
            status >= 0) {
            return status;
        }
        if (!path.empty()) return UsageError(c, "--robots takes a broker: mqtt://HOST[:PORT]");
        return -1;
    }
    if (options.remoteUrl.empty()) {
        for (const char* option : {"password-file", "ca", "cert", "key"}) {
            if (parsed.Has(option))
                return UsageError(c, "--%s goes with --remote or --robots", option);
        }
        // The password of the environment, for a broker a window is given with a user name.
        std::string error, warning;
        if (!LoadMqttPassword(nullptr, options.broker.password, error, warning)) {
            return CommandFailure(c, "%s", error.c_str());
        }
        return -1;
    }
    if (options.comPort != 0 || !options.device.empty()) {
        return UsageError(c, "choose one of --port and --remote");
    }
    if (const int status = BrokerFromCommandLine(c, options.remoteUrl.c_str(), parsed,
                                                 options.broker, options.remoteName);
        status >= 0) {
        return status;
    }
    options.broker.broker.path.clear();
    if (!IsValidRemoteName(options.remoteName)) {
        return UsageError(c,
                          "--remote needs the robot's name as its path: "
                          "mqtt://HOST[:PORT]/NAME, NAME 1 to 64 of A-Z a-z 0-9 . _ -");
    }
    return -1;
}

}  // namespace

int ParseCommandLine(int argc, char** argv, CommandLine& options) {
    const CommandDef& c = kDashboardCommand;
    ParsedCommandLine parsed;
    if (const int status = ::ParseCommandLine(c, argc, argv, parsed); status >= 0) return status;
    for (const ParsedCommandLine::Given& given : parsed.options) {
        const std::string name = given.option->name;
        if (name == "port") {
            if (ComPortNumber(given.value) > 0) {
                options.comPort = ComPortNumber(given.value);
                options.device.clear();
            } else if (given.value[0] == '/') {
                options.device = given.value;
                options.comPort = 0;
            } else {
                return UsageError(c, "--port wants COMn or a device path, not '%s'", given.value);
            }
        } else if (name == "remote") {
            options.remoteUrl = given.value;
        } else if (name == "robots") {
            options.robotsUrl = given.value;
        } else if (name == "settings") {
            options.settings = given.value;
        } else if (name == "trace") {
            options.trace = true;
        } else if (name == "record-all") {
            options.recordAll = true;
        } else if (name == "full-screen") {
            options.fullScreen = true;
        } else if (name == "version") {
            return PrintOutput(c, std::string("orvane ") + kVersion + "\n");
        }
    }
    if (!parsed.operands.empty()) {
        const std::string operand = parsed.operands[0];
        const bool recording = IsRecording(operand);
        if (parsed.operands.size() > 1 || (!recording && !options.settings.empty())) {
            return UsageError(c, "unexpected argument '%s'", parsed.operands.back());
        }
        (recording ? options.recording : options.settings) = operand;
    }
    if (const int status = RemoteFromCommandLine(parsed, options); status >= 0) return status;
    if (!options.settings.empty()) {
        if (const int status = CheckSettings(options.settings); status >= 0) return status;
    }
    if (!options.recording.empty()) return CheckReadable(options.recording, "recording");
    return -1;
}

std::string DashboardManPage() {
    std::string page =
        ".\\\" Made from orvane's --help text; regenerate with the 'man-pages' target.\n"
        ".TH ORVANE 1 \"\" \"Orvane\" \"User Commands\"\n"
        ".SH NAME\n"
        "orvane \\- live dashboard of a robot operator interface's serial stream\n"
        ".SH SYNOPSIS\n"
        ".B orvane\n";
    for (const OptionDef& o : kOptions) {
        page.append("[\\fB\\-\\-").append(RoffEscape(o.name)).append("\\fR");
        if (o.valueName != nullptr) page.append(" \\fI").append(RoffEscape(o.valueName));
        page.append(o.valueName != nullptr ? "\\fR]\n" : "]\n");
    }
    page.append("[\\fB\\-h\\fR|\\fB\\-\\-help\\fR]\n");
    page.append("[\\fIFILE.cfg\\fR|\\fIFILE.pcap\\fR]\n");
    page += ".SH DESCRIPTION\n" + ManParagraphs(kDescription);
    page += ".SH OPTIONS\n";
    for (const OptionDef& o : kOptions) {
        page.append(".TP\n\\fB\\-\\-").append(RoffEscape(o.name)).append("\\fR");
        if (o.valueName != nullptr)
            page.append(" \\fI").append(RoffEscape(o.valueName)).append("\\fR");
        page.append("\n").append(RoffEscape(o.help)).append("\n");
    }
    page += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow the help and exit\n";
    page += DashboardManWindowsAndKeys();
    page +=
        ".SH EXIT STATUS\n"
        "0 when the window is closed and after \\fB\\-\\-help\\fR or \\fB\\-\\-version\\fR; 1 "
        "when there\n"
        "is no display to draw on; 2 for a usage error, a settings file that cannot be read or\n"
        "is none, or help and version text that cannot be written (one line on standard\n"
        "error).\n";
    page += DashboardManReference();
    return page;
}

bool TraceAskedByEnvironment() {
    const char* value = std::getenv("ORVANE_TRACE");
    // Only the exact text "1" turns the trace on; "0", "true" or an empty value leave it off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}
