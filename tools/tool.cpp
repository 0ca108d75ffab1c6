// orvane-tool's front: the verb table, "help [VERB]", "--version", and the manual page made
// from the same texts as every verb's --help.
#include <cstdio>
#include <cstring>

#include "base/version.h"
#include "tools/man_examples.h"
#include "tools/tool_verbs.h"

namespace {

const ToolVerb kVerbs[] = {
    {"alarms", "run a capture through the alarm rules", &kAlarmsCommand, &RunAlarms},
    {"decode", "run a recorded stream through the dashboard link", &kDecodeCommand, &RunDecode},
    {"publish", "send a robot's stream to an MQTT broker", &kPublishCommand, &RunPublish},
    {"record", "record a port's or a remote robot's stream into a capture", &kRecordCommand,
     &RunRecord},
    {"report", "write a capture's match report as one HTML page", &kReportCommand, &RunReport},
    {"robots", "list every robot of an MQTT broker, worst first", &kRobotsCommand, &RunRobots},
    {"replay", "play a capture back with its recorded timing", &kReplayCommand, &RunReplay},
    {"simulate", "write an operator-interface frame stream", &kSimulateCommand, &RunSimulate},
};

const CommandDef kHelpCommand{
    "orvane-tool help",
    "[VERB]",
    "Prints the help of VERB, as 'orvane-tool VERB --help' does, or without a verb the\n"
    "program's own help and the list of verbs. 'orvane-tool help help' prints this.",
    {},
    nullptr};

const OptionDef kToolOptions[] = {
    {"version", 0, nullptr, "print the program's name and version and exit"},
};

const char kSummary[] =
    "The command-line companion of the Orvane dashboard: it records, replays, decodes and\n"
    "simulates the operator interface's dashboard stream (19200 baud, frames of FF FF and a\n"
    "24-byte packet), runs recordings through the alarm rules and writes their match\n"
    "reports.";

const char kCaptureFormat[] =
    "Captures are pcap files of link type 147 (LINKTYPE_USER0) with nanosecond timestamps\n"
    "(wall clock, UTC). One record holds one read from the serial port, exactly as the\n"
    "reader got it, so replaying or decoding a capture gives the reads of the recording. Any\n"
    "pcap tool opens them:\n"
    "  tcpdump -r match.pcap\n"
    "  capinfos match.pcap\n"
    "Wireshark and tshark decode them with the dissector the package installs, which names\n"
    "every packet's fields and marks bad CRCs and sequence gaps:\n"
    "  tshark -X lua_script:/usr/share/orvane/wireshark/orvane.lua -r match.pcap -V";

std::string VerbLine(const char* name, const char* purpose) {
    std::string line = std::string("  ") + name;
    line.resize(12, ' ');
    return line + purpose + '\n';
}

std::string VerbList() {
    std::string list = "Verbs:\n";
    for (const ToolVerb& verb : kVerbs) list += VerbLine(verb.name, verb.purpose);
    list += VerbLine("help", "print the help of a verb, or this");
    list += "Run 'orvane-tool help VERB' or 'orvane-tool VERB --help' for the options of one verb.";
    return list;
}

const CommandDef& ToolCommand() {
    // Static and built before the command, because the command is given a pointer into this string
    // and is itself handed out by reference for the rest of the run.
    static const std::string notes = VerbList();
    static const CommandDef command{"orvane-tool", "VERB [ARGUMENTS]", kSummary, kToolOptions,
                                    notes.c_str()};
    return command;
}

// Matches the whole name exactly, with no abbreviations. An unknown name gives nullptr, and the
// callers word the error.
const ToolVerb* FindVerb(const char* name) {
    for (const ToolVerb& verb : kVerbs) {
        if (std::strcmp(verb.name, name) == 0) return &verb;
    }
    return nullptr;
}

int Help(int argc, char** argv) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kHelpCommand, argc, argv, parsed); status >= 0) return status;
    if (parsed.operands.empty()) return PrintOutput(ToolCommand(), HelpText(ToolCommand()));
    if (parsed.operands.size() > 1) {
        return UsageError(ToolCommand(), "help takes one verb, not '%s'", parsed.operands[1]);
    }
    const char* name = parsed.operands[0];
    if (std::strcmp(name, "help") == 0) return PrintOutput(ToolCommand(), HelpText(kHelpCommand));
    const ToolVerb* verb = FindVerb(name);
    if (verb == nullptr) return UsageError(ToolCommand(), "unknown verb '%s'", name);
    return PrintOutput(ToolCommand(), HelpText(*verb->command));
}

}  // namespace

std::span<const ToolVerb> ToolVerbs() { return kVerbs; }

int RunTool(int argc, char** argv) {
    if (argc < 2) return UsageError(ToolCommand(), "no verb given");
    const char* first = argv[1];
    if (std::strcmp(first, "help") == 0) return Help(argc - 2, argv + 2);
    // The verb sees just its own arguments: for "orvane-tool decode match.pcap" it gets argc 1 and
    // argv[0] "match.pcap", without a program name in front.
    if (const ToolVerb* verb = FindVerb(first)) return verb->run(argc - 2, argv + 2);
    // An empty first argument also ends here, since its first character is the terminator and not
    // a dash.
    if (first[0] != '-') return UsageError(ToolCommand(), "unknown verb '%s'", first);
    // Options before any verb: only --help and --version mean something here.
    ParsedCommandLine parsed;
    // Skips one argument and not two, because argv[1] is itself an option here. A status of 0 or
    // more is a final exit status; a negative one means parsing went through and the run goes on.
    if (int status = ParseCommandLine(ToolCommand(), argc - 1, argv + 1, parsed); status >= 0) {
        return status;
    }
    if (parsed.Has("version")) {
        return PrintOutput(ToolCommand(), std::string("orvane-tool ") + kVersion + "\n");
    }
    return UsageError(ToolCommand(), "no verb given");
}

std::string ToolManPage() {
    std::string page =
        ".\\\" Made from orvane-tool's --help texts; regenerate with the 'man-pages' target.\n"
        ".TH ORVANE\\-TOOL 1 \"\" \"Orvane\" \"User Commands\"\n"
        ".SH NAME\n"
        "orvane\\-tool \\- record, replay, decode and simulate the Orvane dashboard stream\n"
        ".SH SYNOPSIS\n";
    for (const ToolVerb& verb : kVerbs) {
        page.append(".B orvane\\-tool ").append(verb.name);
        page.append("\n[\\fIoptions\\fR]");
        if (*verb.command->operands != '\0') {
            page.append(" ").append(RoffEscape(verb.command->operands));
        }
        page.append("\n.br\n");
    }
    page += ".B orvane\\-tool help\n[\\fIVERB\\fR]\n.br\n.B orvane\\-tool \\-\\-version\n";
    page += ".SH DESCRIPTION\n" + ManParagraphs(kSummary);
    page += ".SH VERBS\n";
    for (const ToolVerb& verb : kVerbs) page += ManSection(*verb.command);
    page += ManSection(kHelpCommand);
    page += ".SH CAPTURE FILES\n" + ManParagraphs(kCaptureFormat);
    page +=
        ".SH ENVIRONMENT\n"
        ".TP\n"
        ".B XDG_CONFIG_HOME\n"
        "COM\\fIn\\fR is the device that \\fI$XDG_CONFIG_HOME/orvane/ports/COMn\\fR points at\n"
        "(\\fI~/.config/orvane/ports/COMn\\fR when it is not set), else "
        "\\fI/dev/ttyS<n\\-1>\\fR.\n"
        ".TP\n"
        ".B ORVANE_MQTT_PASSWORD\n"
        "The broker password of \\fBpublish\\fR and \\fBrecord \\-\\-remote\\fR when "
        "\\fB\\-\\-password\\-file\\fR\n"
        "names none; taken out of the environment at start, so no program started later "
        "inherits it.\n"
        ".SH EXIT STATUS\n"
        "0 on success; 2 for a usage error (one line on standard error) or a failure (for\n"
        "publish also a broker that refuses a topic and a name another publisher had first;\n"
        "for record \\-\\-remote a broker never reached or one that refuses the login);\n"
        "alarms: 1 when a critical alarm fired; robots: 1 when a robot has a critical alarm.\n";
    page += ToolManExamples();
    page +=
        ".SH SEE ALSO\n"
        ".BR orvane (1),\n"
        ".BR tcpdump (1),\n"
        ".BR capinfos (1),\n"
        ".BR tshark (1)\n";
    return page;
}
