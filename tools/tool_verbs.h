// The verbs of orvane-tool. Each has its command line (platform/command_line.h) and a run
// function that gets the arguments after the verb and returns the exit status.
#pragma once

#include <span>
#include <string>

#include "platform/command_line.h"

int RunAlarms(int argc, char** argv);
int RunDecode(int argc, char** argv);
int RunSimulate(int argc, char** argv);
int RunRecord(int argc, char** argv);
int RunReplay(int argc, char** argv);
int RunPublish(int argc, char** argv);
int RunReport(int argc, char** argv);
int RunRobots(int argc, char** argv);
// record --remote (tools/record_remote.cpp): the exit status, or -1 without --remote.
int RunRecordRemote(int argc, char** argv);

extern const CommandDef kAlarmsCommand;
extern const CommandDef kDecodeCommand;
extern const CommandDef kSimulateCommand;
extern const CommandDef kRecordCommand;
extern const CommandDef kReplayCommand;
extern const CommandDef kPublishCommand;
extern const CommandDef kReportCommand;
extern const CommandDef kRobotsCommand;

struct ToolVerb {
    const char* name;
    const char* purpose;  // one line for the verb list
    const CommandDef* command;
    int (*run)(int argc, char** argv);
};

std::span<const ToolVerb> ToolVerbs();

// The whole program: argv[0] is the program's name.
int RunTool(int argc, char** argv);

// The manual page, man/orvane-tool.1, made from the same texts as --help.
std::string ToolManPage();
