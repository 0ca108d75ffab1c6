#include <cstdio>

#include "tools/tool_verbs.h"

int RunDecode(int, char**) {
    std::fputs("orvane-tool: decode is not built yet\n", stderr);
    return 2;
}
