#include "app/command_line.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include "platform/port_names.h"

namespace {

enum Option { kPort = 1, kSettings, kTrace, kHelp, kVersion };

const struct option kOptions[] = {
    {"port", required_argument, nullptr, kPort},
    {"settings", required_argument, nullptr, kSettings},
    {"trace", no_argument, nullptr, kTrace},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: orvane [--port COMn|DEVICE] [--settings FILE] [--trace] [--help] [--version]\n"
        "              [FILE.cfg]\n"
        "The live dashboard of the operator interface's serial stream.\n"
        "  --port COMn|DEVICE  open this port at start in place of the settings file's; a\n"
        "                      device path (such as /dev/pts/3) is opened as COM1 for this run\n"
        "  --settings FILE     apply FILE at start in place of ./orvane.cfg (so does FILE.cfg)\n"
        "  --trace             write the trace to standard error (so does ORVANE_TRACE=1)\n"
        "  --help              print this text\n"
        "  --version           print the version\n",
        out);
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine& options, int& exitStatus, FILE* out,
                      FILE* err) {
    optind = 0;  // a full new scan, also when called again
    opterr = 0;
    exitStatus = 0;
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":", kOptions, nullptr);
        if (option == -1) break;
        switch (option) {
            case kPort:
                if (ComPortNumber(optarg) > 0) {
                    options.comPort = ComPortNumber(optarg);
                    options.device.clear();
                } else if (optarg[0] == '/') {
                    options.device = optarg;
                    options.comPort = 0;
                } else {
                    std::fprintf(err, "orvane: --port wants COMn or a device path, not '%s'\n",
                                 optarg);
                    exitStatus = 2;
                    return false;
                }
                break;
            case kSettings:
                options.settings = optarg;
                break;
            case kTrace:
                options.trace = true;
                break;
            case kHelp:
                PrintUsage(out);
                return false;
            case kVersion:
                std::fprintf(out, "orvane %s\n", ORVANE_VERSION);
                return false;
            case ':':
                std::fprintf(err, "orvane: option '%s' wants a value (see --help)\n",
                             argv[optind - 1]);
                exitStatus = 2;
                return false;
            default:
                // An unknown short option is its character; a long one is the whole word.
                if (optopt != 0) {
                    std::fprintf(err, "orvane: unknown option '-%c' (see --help)\n", optopt);
                } else {
                    std::fprintf(err, "orvane: unknown option '%s' (see --help)\n",
                                 argv[optind - 1]);
                }
                exitStatus = 2;
                return false;
        }
    }
    if (optind < argc) {
        if (argc - optind > 1 || !options.settings.empty()) {
            std::fprintf(err, "orvane: unexpected argument '%s' (see --help)\n", argv[argc - 1]);
            exitStatus = 2;
            return false;
        }
        options.settings = argv[optind];
    }
    return true;
}

bool TraceAskedByEnvironment() {
    const char* value = std::getenv("ORVANE_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
