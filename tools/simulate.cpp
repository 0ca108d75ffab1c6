#include <cstdio>

#include "tools/tool_verbs.h"

int RunSimulate(int, char**) {
    std::fputs("orvane-tool: simulate is not built yet\n", stderr);
    return 2;
}
