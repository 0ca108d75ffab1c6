// Writes orvane-tool's manual page (from the verbs' --help texts) to the file named by its
// one argument, or to standard output.
#include "tools/tool_verbs.h"

int main(int argc, char** argv) {
    return WriteManPage("orvane-tool-man", ToolManPage(), argc > 1 ? argv[1] : nullptr);
}
