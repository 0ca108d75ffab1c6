/*
 * Hands the command line to RunTool, whose result becomes the exit status.
 */
#include "tools/tool_verbs.h"

int main(int argc, char** argv) { return RunTool(argc, argv); }
