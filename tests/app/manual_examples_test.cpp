// The EXAMPLES of both manual pages, orvane(1) and orvane-tool(1): the same commands on both,
// and commands the real programs take, so a renamed or removed option fails here rather than
// in a reader's terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/man_sections.h"
#include "tools/man_examples.h"

namespace {

// The command lines of an examples text (two leading spaces), each as its words without the
// shell's part: a final '&', and '> FILE'.
std::vector<std::vector<std::string>> Commands(const char* examples) {
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(examples);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            if (word == ">") {
                in >> word;
            } else if (word != "&") {
                words.push_back(word);
            }
        }
        commands.push_back(words);
    }
    return commands;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Exited {
    int status;
    std::string err;
};

// The program named by the command's first word, with the command's arguments and then
// --help: it exits 0 only when its parser took every option and value before --help. No
// display is reached, and nothing is run for real.
Exited RunWithHelp(const std::vector<std::string>& words) {
    const std::string program = words.at(0) == "orvane-tool" ? ORVANE_TOOL
                                : words.at(0) == "orvane"    ? ORVANE_DASHBOARD
                                                             : "";
    if (program.empty()) return {-1, "no such program: " + words.at(0)};
    char dir[] = "/tmp/orvane-examples-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return {-1, "mkdtemp failed"};
    const std::string err = std::string(dir) + "/err";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "'";
    for (std::size_t i = 1; i < words.size(); ++i) command += " '" + words[i] + "'";
    command += " --help >/dev/null 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    Exited run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(err)};
    ::unlink(err.c_str());
    ::rmdir(dir);
    return run;
}

TEST(ManualExamples, BothPagesShowTheSameCommands) {
    const auto dashboard = Commands(kDashboardManExamples);
    EXPECT_EQ(dashboard, Commands(kToolManExamples));
    // simulate, record, replay and decode, each at least once.
    for (const char* verb : {"simulate", "record", "replay", "decode"}) {
        bool shown = false;
        for (const auto& words : dashboard) shown = shown || (words.size() > 1 && words[1] == verb);
        EXPECT_TRUE(shown) << verb;
    }
}

TEST(ManualExamples, EveryCommandIsOneTheProgramsTake) {
    for (const char* examples : {kDashboardManExamples, kToolManExamples}) {
        for (const auto& words : Commands(examples)) {
            const Exited run = RunWithHelp(words);
            const std::string what = ::testing::PrintToString(words);
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.err, "") << what;
        }
    }
}

}  // namespace
