// The dashboard's command line: orvane [--port COMn|DEVICE] [--remote URL [--password-file
// FILE] [--ca FILE] [--cert FILE --key FILE]] [--settings FILE] [--full-screen] [--trace]
// [--version]
// [-h|--help] [FILE.cfg|FILE.pcap], in the grammar of every Orvane program
// (platform/command_line.h). Parsed before any window or display is touched, so --help,
// --version and a wrong option never need one. Main thread, once.
#pragma once

#include <string>

#include "platform/command_line.h"
#include "platform/mqtt_client.h"

struct CommandLine {
    int comPort = 0;        // --port COMn: n; 0 when not given or given as a device
    std::string device;     // --port DEVICE: the device path
    std::string settings;   // --settings FILE, or the one FILE.cfg argument; empty: ./orvane.cfg
    std::string recording;  // the one argument when it is a capture (FILE.pcap): played at start
    bool trace = false;
    bool recordAll = false;   // --record-all: keep every port session, for this run
    bool fullScreen = false;  // --full-screen
    // --remote mqtt[s]://[USER@]HOST[:PORT]/NAME: watch robot NAME from that broker in place of
    // any port. Empty: none.
    std::string remoteUrl;
    std::string remoteName;
    // --robots mqtt[s]://[USER@]HOST[:PORT]: the Robots window on that broker in place of the
    // dashboard. Empty: none.
    std::string robotsUrl;
    // The broker of --remote (or --robots) with its password and certificates; without either only
    // the password of ORVANE_MQTT_PASSWORD, for the brokers the windows are given.
    MqttClientOptions broker;
};

extern const CommandDef kDashboardCommand;

// Parses the arguments after the program's name into `options`. Returns -1 when the dashboard
// is to run, else the exit status to end with now: 0 after --help or --version (printed on
// standard output), 2 after a one-line message on standard error, such as "orvane: unknown
// option '--x' (see 'orvane --help')", or when the settings file or recording named cannot
// be read, or the settings file is none. The one argument is a recording when its name ends in
// .pcap or .pcapng or it starts as a capture does; any other is a settings file.
int ParseCommandLine(int argc, char** argv, CommandLine& options);

// The manual page, man/orvane.1, made from the same option table as --help.
std::string DashboardManPage();

// True when the environment asks for the trace (ORVANE_TRACE=1).
bool TraceAskedByEnvironment();
