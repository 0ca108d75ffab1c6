// The parts of the dashboard's manual page, man/orvane.1, that tell how to use it rather than
// how to start it: its windows and keys, its environment and files, and examples. The option
// table in app/command_line.cpp makes the rest (SYNOPSIS, OPTIONS, EXIT STATUS) and puts
// these around it. Constant text; any thread.
#pragma once

#include <string>

// The examples in the summary form of platform/command_line.h: prose lines, and command lines
// indented by two spaces, paragraphs apart.
extern const char kDashboardManExamples[];

// WINDOWS and KEYS, as roff; they follow OPTIONS.
std::string DashboardManWindowsAndKeys();
// ENVIRONMENT, FILES, EXAMPLES and SEE ALSO, as roff; they end the page.
std::string DashboardManReference();
