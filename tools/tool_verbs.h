// The verbs of orvane-tool. Each takes the arguments after the verb and returns the exit code.
#pragma once

int RunDecode(int argc, char** argv);
int RunSimulate(int argc, char** argv);
