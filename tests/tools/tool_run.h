// Runs the built orvane-tool through the shell and collects what it printed, for the tests
// that check the program as a user runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// `orvane-tool <args>`; `args` is shell text, so it may redirect standard input or output.
ToolRun RunTool(const std::string& args);

std::vector<std::string> Lines(const std::string& text);
std::string ReadFile(const std::string& path);
// A file name in the test's temporary folder, unique to this process.
std::string TempPath(const std::string& name);
