// The dashboard's command line: parsed as a table of cases, and the real program run with no
// display to reach, as a script or a new user would run it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real program, with no display of any kind to reach.
struct Exited {
    int status;
    std::string out, err;
};
// Standard output goes to `stdoutTo` when one is given (then `out` stays empty).
Exited Dashboard(const std::string& args, const std::string& environment = "",
                 const std::string& stdoutTo = "") {
    char dir[] = "/tmp/orvane-cli-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return {-1, "", ""};
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + " " + std::string(ORVANE_DASHBOARD) + " " + args +
                                " >" + (stdoutTo.empty() ? out : stdoutTo) + " 2>" + err +
                                " </dev/null";
    const int status = std::system(command.c_str());
    Exited run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(dir);
    return run;
}

// A good command line runs the dashboard with these options; nothing is printed.
TEST(CommandLine, OptionsAsTheDashboardTakesThem) {
    struct Case {
        std::vector<std::string> args;
        int comPort;
        std::string device, settings;
        bool trace;
        bool recordAll = false;
    };
    const std::string cfg = ::testing::TempDir() + "orvane-cli.cfg";
    std::ofstream(cfg) << "[Comm]\nPort=0\n";
    const std::vector<Case> cases = {
        {{}, 0, "", "", false},
        {{"--port", "COM3"}, 3, "", "", false},
        {{"--port", "com2"}, 2, "", "", false},
        {{"--port=/dev/pts/4", "--trace"}, 0, "/dev/pts/4", "", true},
        {{"--settings", cfg}, 0, "", cfg, false},
        {{cfg, "--port", "COM12"}, 12, "", cfg, false},
        {{"--record-all"}, 0, "", "", false, true},
        {{"--rec", "--port", "COM1"}, 1, "", "", false, true},
    };
    for (Case c : cases) {
        std::vector<char*> argv;
        for (std::string& a : c.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        CommandLine options;
        EXPECT_EQ(ParseCommandLine(static_cast<int>(c.args.size()), argv.data(), options), -1)
            << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.comPort, c.comPort);
        EXPECT_EQ(options.device, c.device);
        EXPECT_EQ(options.settings, c.settings);
        EXPECT_EQ(options.trace, c.trace);
        EXPECT_EQ(options.recordAll, c.recordAll);
    }
}

// --remote with the broker's options as the tools take them: the URL's parts, the robot's name
// from its path, the password from a file or the environment (for a URL with a user name).
TEST(CommandLine, RemoteStreamsAsTheDashboardTakesThem) {
    struct Case {
        std::vector<std::string> args;
        std::string name, host;
        int port;
        bool tls;
        std::string user, password, ca;
    };
    const std::string passwordFile = ::testing::TempDir() + "orvane-cli.pw";
    std::ofstream(passwordFile) << "from-the-file\n";
    ::chmod(passwordFile.c_str(), 0600);
    const std::string ca = ::testing::TempDir() + "orvane-cli-ca.pem";
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
    const std::vector<Case> cases = {
        {{"--remote", "mqtt://127.0.0.1:1884/1234"}, "1234", "127.0.0.1", 1884, false, "", "", ""},
        {{"--remote=mqtt://[::1]/pit-2"}, "pit-2", "::1", 1883, false, "", "", ""},
        {{"--remote", "mqtt://viewer@broker/254"},
         "254",
         "broker",
         1883,
         false,
         "viewer",
         "from-the-environment",
         ""},
        {{"--remote", "mqtts://viewer@broker/254", "--password-file", passwordFile, "--ca", ca},
         "254",
         "broker",
         8883,
         true,
         "viewer",
         "from-the-file",
         ca},
    };
    for (Case c : cases) {
        std::vector<char*> argv;
        for (std::string& a : c.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("ORVANE_MQTT_PASSWORD", "from-the-environment", 1);
        CommandLine options;
        ASSERT_EQ(ParseCommandLine(static_cast<int>(c.args.size()), argv.data(), options), -1)
            << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.comPort, 0);
        EXPECT_EQ(options.remoteName, c.name);
        EXPECT_EQ(options.broker.broker.host, c.host);
        EXPECT_EQ(options.broker.broker.port, c.port);
        EXPECT_EQ(options.broker.broker.tls, c.tls);
        EXPECT_EQ(options.broker.broker.user, c.user);
        EXPECT_EQ(options.broker.broker.path, "");  // the name is not the broker's
        EXPECT_EQ(options.broker.password.text(), c.password);
        EXPECT_EQ(options.broker.caFile, c.ca);
        // Read once, and gone before the window can start anything that would inherit it.
        EXPECT_EQ(std::getenv("ORVANE_MQTT_PASSWORD"), nullptr);
    }
}

// Every mistake is one line on standard error and status 2, before any display is needed;
// help and version need none either.
TEST(CommandLine, HelpVersionAndMistakesNeedNoDisplay) {
    const Exited help = Dashboard("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: orvane [options] [FILE.cfg|FILE.pcap]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(Dashboard("-h").out, help.out);

    const Exited version = Dashboard("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvane " ORVANE_VERSION_TEXT "\n");
    EXPECT_EQ(version.err, "");

    // Random bytes named as the settings file: refused in the words of File > Load Settings...
    const std::string junk =
        ::testing::TempDir() + "orvane-junk-" + std::to_string(::getpid()) + ".cfg";
    std::ofstream(junk, std::ios::binary) << std::string("\x8f\x03\xfe\x01\x9c\xd2\x00\x7f", 8);
    const std::string notSettings =
        ": It is not a settings file: it holds none of the sections [Display], [Comm] and "
        "[VUV.labels].\n";
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"--x", "orvane: unknown option '--x' (see 'orvane --help')\n"},
        {"-q", "orvane: unknown option '-q' (see 'orvane --help')\n"},
        {"--help=1", "orvane: --help takes no value (see 'orvane --help')\n"},
        {"--trace=1", "orvane: --trace takes no value (see 'orvane --help')\n"},
        {"--port", "orvane: --port wants a value (COMn|DEVICE) (see 'orvane --help')\n"},
        {"--port fast",
         "orvane: --port wants COMn or a device path, not 'fast' (see 'orvane --help')\n"},
        {"a.cfg b.cfg", "orvane: unexpected argument 'b.cfg' (see 'orvane --help')\n"},
        {"--settings /nonexistent/x.cfg",
         "orvane: cannot read the settings file /nonexistent/x.cfg: No such file or directory\n"},
        {"/nonexistent/y.cfg",
         "orvane: cannot read the settings file /nonexistent/y.cfg: No such file or directory\n"},
        {"--settings " + junk, "orvane: " + junk + notSettings},
        {junk, "orvane: " + junk + notSettings},
        {"--remote mqtt://pit:secret@broker/1234",
         "orvane: a password does not go in the URL, where process lists show it; put it in a "
         "file (--password-file) or in ORVANE_MQTT_PASSWORD (see 'orvane --help')\n"},
        {"--remote http://broker/1234",
         "orvane: unknown scheme 'http' (use mqtt:// or mqtts://) (see 'orvane --help')\n"},
        {"--remote mqtt://broker:0/1234",
         "orvane: the URL's port is not a number from 1 to 65535 (see 'orvane --help')\n"},
        {"--remote mqtt://broker",
         "orvane: --remote needs the robot's name as its path: mqtt://HOST[:PORT]/NAME, NAME 1 "
         "to 64 of A-Z a-z 0-9 . _ - (see 'orvane --help')\n"},
        {"--remote mqtt://broker/a+b",
         "orvane: --remote needs the robot's name as its path: mqtt://HOST[:PORT]/NAME, NAME 1 "
         "to 64 of A-Z a-z 0-9 . _ - (see 'orvane --help')\n"},
        {"--remote mqtt://broker/1234 --port COM1",
         "orvane: choose one of --port and --remote (see 'orvane --help')\n"},
        {"--ca ca.pem", "orvane: --ca goes with --remote or --robots (see 'orvane --help')\n"},
        {"--remote mqtt://broker/1234 --ca ca.pem",
         "orvane: --ca, --cert and --key are for mqtts:// brokers (see 'orvane --help')\n"},
        {"--remote mqtts://broker/1234 --cert me.pem",
         "orvane: --cert and --key go together (see 'orvane --help')\n"},
        {"--remote mqtt://pit@broker/1234 --password-file /nonexistent/pw",
         "orvane: cannot read the password file /nonexistent/pw: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Exited wrong = Dashboard(c.args);
        EXPECT_EQ(wrong.status, 2) << c.args;
        EXPECT_EQ(wrong.out, "") << c.args;
        EXPECT_EQ(wrong.err, c.err) << c.args;
    }
    std::remove(junk.c_str());
}

// Help and version that reach nobody (a full disk) do not claim success.
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenFail) {
    for (const std::string args : {"--help", "--version", "-h"}) {
        const Exited run = Dashboard(args, "", "/dev/full");
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err, "orvane: cannot write standard output: No space left on device\n")
            << args;
    }
}

// Without any display the dashboard says so in one line and ends with status 1; it never
// aborts. With a display named that cannot be reached, the same.
TEST(CommandLine, NoDisplayIsOneClearLineAndStatusOne) {
    const Exited none = Dashboard("");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "orvane: cannot open the display: none is set; run it in a desktop session or set "
              "DISPLAY/WAYLAND_DISPLAY\n");
    const Exited unreachable = Dashboard("", "DISPLAY=:9999");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.err.rfind("orvane: cannot open the display (", 0), 0u) << unreachable.err;
    EXPECT_EQ(unreachable.err.find('\n'), unreachable.err.size() - 1) << unreachable.err;
}

TEST(CommandLine, TheManualPageIsMadeFromTheHelpText) {
    EXPECT_EQ(ReadAll(ORVANE_MAN_PAGE), DashboardManPage())
        << "man/orvane.1 is out of date: cmake --build build --target man-pages";
    // Every option that the real program's --help lists has its entry, as roff writes it.
    const Exited help = Dashboard("--help");
    const std::string page = DashboardManPage();
    std::vector<std::string> names;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) == 0) names.push_back(line.substr(4, line.find(' ', 4) - 4));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "port"), names.end()) << help.out;
    for (const std::string& name : names) {
        std::string roff;
        for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(".TP\n\\fB\\-\\-" + roff + "\\fR"), std::string::npos) << name;
        EXPECT_NE(page.find("[\\fB\\-\\-" + roff + "\\fR"), std::string::npos) << name;
    }
}

}  // namespace
