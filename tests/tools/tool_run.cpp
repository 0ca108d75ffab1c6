/*
 * Runs the tool in a shell and gathers its two output streams separately: standard output through
 * a pipe, standard error through a temporary file. The file is read only after pclose has waited
 * for the command to end, and is then removed.
 */
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

ToolRun RunTool(const std::string& args) {
    const std::string errFile = TempPath("tool.err");
    const std::string command =
        "'" + std::string(ORVANE_TOOL) + "' " + args + " 2>'" + errFile + "'";
    ToolRun run{-1, {}, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
    const int raw = ::pclose(pipe);
    // A command that did not exit normally keeps -1, as does a failed popen.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadFile(errFile);
    std::remove(errFile.c_str());
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\n" gives one line, empty text none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const std::string& name) {
    // One name per process: CTest may run the tests of one program side by side.
    return ::testing::TempDir() + "orvane." + std::to_string(::getpid()) + "." + name;
}
