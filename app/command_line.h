// The dashboard's command line: orvane [--port COMn|DEVICE] [--settings FILE] [--trace]
// [--help] [--version] [FILE.cfg]. Parsed before any window or display is touched, so --help,
// --version and a wrong option never need one. Main thread, once.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
    int comPort = 0;       // --port COMn: n; 0 when not given or given as a device
    std::string device;    // --port DEVICE: the device path
    std::string settings;  // --settings FILE, or the one FILE argument; empty: ./orvane.cfg
    bool trace = false;
};

// Parses argv into `options`. False when the program is to end now with `exitStatus`: 0 after
// --help or --version (printed to `out`), 2 after a one-line message on `err` about a wrong
// option or argument ("orvane: unknown option '--x' (see --help)").
bool ParseCommandLine(int argc, char** argv, CommandLine& options, int& exitStatus, FILE* out,
                      FILE* err);

// The text --help prints.
std::string DashboardHelpText();
// The manual page, man/orvane.1, made from the same option table as --help.
std::string DashboardManPage();

// True when the environment asks for the trace (ORVANE_TRACE=1).
bool TraceAskedByEnvironment();
