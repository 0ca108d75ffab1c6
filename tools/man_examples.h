// The EXAMPLES section of orvane-tool's manual page, man/orvane-tool.1: the verbs at work,
// alone and with the dashboard. Kept apart from the verb table (tools/tool.cpp), which makes
// the rest of the page from the --help texts. Constant text; any thread.
#pragma once

#include <string>

// The examples in the summary form of platform/command_line.h: prose lines, and command lines
// indented by two spaces, paragraphs apart.
extern const char kToolManExamples[];

// ".SH EXAMPLES" and the examples, as roff.
std::string ToolManExamples();
