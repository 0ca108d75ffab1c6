// The dashboard's command line: parsed as a table of cases, and the real program run with no
// display to reach, as a script or a new user would run it.
#include <gtest/gtest.h>
#include <stdlib.h>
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

struct Parsed {
    bool run = false;
    int status = -1;
    CommandLine options;
    std::string out, err;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "orvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    p.run =
        ParseCommandLine(static_cast<int>(args.size()), argv.data(), p.options, p.status, out, err);
    std::fclose(out);
    std::fclose(err);
    p.out.assign(outText, outSize);
    p.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return p;
}

TEST(CommandLine, OptionsAndTheirMistakes) {
    struct Case {
        std::vector<std::string> args;
        bool run;
        int status;
        int comPort;
        std::string device, settings;
        bool trace;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, true, 0, 0, "", "", false, ""},
        {{"--port", "COM3"}, true, 0, 3, "", "", false, ""},
        {{"--port=/dev/pts/4", "--trace"}, true, 0, 0, "/dev/pts/4", "", true, ""},
        {{"--settings", "bench.cfg"}, true, 0, 0, "", "bench.cfg", false, ""},
        {{"field.cfg", "--port", "COM12"}, true, 0, 12, "", "field.cfg", false, ""},
        {{"--x"}, false, 2, 0, "", "", false, "orvane: unknown option '--x' (see --help)\n"},
        {{"-q"}, false, 2, 0, "", "", false, "orvane: unknown option '-q' (see --help)\n"},
        {{"--port"},
         false,
         2,
         0,
         "",
         "",
         false,
         "orvane: option '--port' wants a value (see --help)\n"},
        {{"--port", "fast"},
         false,
         2,
         0,
         "",
         "",
         false,
         "orvane: --port wants COMn or a device path, not 'fast'\n"},
        {{"a.cfg", "b.cfg"},
         false,
         2,
         0,
         "",
         "a.cfg",
         false,
         "orvane: unexpected argument 'b.cfg' (see --help)\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(p.run, c.run) << what;
        EXPECT_EQ(p.status, c.status) << what;
        EXPECT_EQ(p.err, c.err) << what;
        EXPECT_EQ(p.out, "") << what;
        if (!c.run) continue;
        EXPECT_EQ(p.options.comPort, c.comPort) << what;
        EXPECT_EQ(p.options.device, c.device) << what;
        EXPECT_EQ(p.options.settings, c.settings) << what;
        EXPECT_EQ(p.options.trace, c.trace) << what;
    }
}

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
Exited Dashboard(const std::string& args) {
    char dir[] = "/tmp/orvane-cli-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return {-1, "", ""};
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                std::string(ORVANE_DASHBOARD) + " " + args + " >" + out + " 2>" +
                                err + " </dev/null";
    const int status = std::system(command.c_str());
    Exited run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(dir);
    return run;
}

TEST(CommandLine, HelpVersionAndMistakesNeedNoDisplay) {
    const Exited help = Dashboard("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: orvane [--port COMn|DEVICE] [--settings FILE] [--trace]", 0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");

    const Exited version = Dashboard("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvane " ORVANE_VERSION_TEXT "\n");
    EXPECT_EQ(version.err, "");

    const Exited wrong = Dashboard("--x");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "orvane: unknown option '--x' (see --help)\n");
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
