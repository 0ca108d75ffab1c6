#include <cstdio>
#include <cstring>

#include "tools/tool_verbs.h"

namespace {

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: orvane-tool VERB [options]\n"
        "  decode    run a raw serial byte stream through the dashboard link\n"
        "  simulate  write an operator-interface frame stream\n"
        "Run 'orvane-tool VERB --help' for the options of one verb.\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "decode") == 0) return RunDecode(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "simulate") == 0) return RunSimulate(argc - 2, argv + 2);
    std::fprintf(stderr, "orvane-tool: unknown verb '%s'\n", argv[1]);
    return 2;
}
