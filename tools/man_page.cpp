// Writes orvane-tool's manual page (from the verbs' --help texts) to the file named by its
// one argument, or to standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tool_verbs.h"

int main(int argc, char** argv) {
    const std::string page = ToolManPage();
    FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "orvane-tool-man: cannot write %s: %s\n", argv[1],
                     std::strerror(errno));
        return 2;
    }
    const bool ok = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    return (out != stdout ? std::fclose(out) == 0 : std::fflush(out) == 0) && ok ? 0 : 2;
}
