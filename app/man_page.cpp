// Writes the dashboard's manual page (from its --help text) to the file named by its one
// argument, or to standard output.
#include "app/command_line.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
    return WriteManPage("orvane-man", DashboardManPage(), argc > 1 ? argv[1] : nullptr);
}
