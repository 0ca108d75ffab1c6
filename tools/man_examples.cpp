#include "tools/man_examples.h"

#include "platform/command_line.h"

// One capture, match.pcap, followed from the simulator through a recording to CSV; the
// dashboard's page (app/man_sections.cpp) shows the same commands from its side.
const char kToolManExamples[] =
    "Stand in for the operator interface: write a simulated stream into a pseudo-terminal that\n"
    "COM1 leads to, and open the dashboard on it. Ending the simulator (kill %1) removes the\n"
    "link again.\n"
    "  orvane-tool simulate --pty --as COM1 &\n"
    "  orvane\n"
    "\n"
    "Record 60 seconds of the stream on COM1 into a capture, showing frames, bytes and damaged\n"
    "frames once a second. The port is opened exclusively, so no dashboard may hold it.\n"
    "  orvane-tool record --port COM1 --out match.pcap --duration 60\n"
    "\n"
    "Replay the capture into the dashboard at its recorded pace (--speed 4 for four times as\n"
    "fast, --loop to repeat it); the pty's path is printed, and the dashboard on COM1 shows the\n"
    "recording as if it were live.\n"
    "  orvane-tool replay match.pcap --pty --as COM1 &\n"
    "  orvane\n"
    "\n"
    "Or open the capture in the dashboard itself, to play, pause, step, seek and mark it:\n"
    "  orvane match.pcap\n"
    "\n"
    "Decode the capture to CSV: one header and one row per accepted packet, with its time and\n"
    "every signal; the link's counters go to standard error.\n"
    "  orvane-tool decode --csv match.pcap > match.csv\n"
    "\n"
    "Write the match's report, one page to open in a browser or print: the link's losses and\n"
    "silences, the battery's lowest point, the alarms and every signal, each with its time.\n"
    "  orvane-tool report match.pcap -o match.html\n"
    "\n"
    "Share the robot on COM1 through an MQTT broker, named by its team number, and watch it\n"
    "from another laptop (File > Share Stream... shares from a dashboard instead).\n"
    "  orvane-tool publish --port COM1 --broker mqtt://broker.local &\n"
    "  orvane --remote mqtt://broker.local/1234";

// The heading needs its newline because a roff request takes up a whole line; without it the first
// example would become part of the section title. Each call builds a new string.
std::string ToolManExamples() { return ".SH EXAMPLES\n" + ManParagraphs(kToolManExamples); }
