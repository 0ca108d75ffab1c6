#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/man_sections.h"
#include "platform/command_line.h"
#include "platform/port_names.h"

namespace {

// One table gives getopt its options, --help its lines and the manual page its OPTIONS, so
// the three cannot disagree. An option's getopt value is its index plus one.
const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "open this port at start in place of the settings file's; a\n"
     "device path (such as /dev/pts/3) is opened as COM1 for this run"},
    {"settings", 0, "FILE", "apply FILE at start in place of ./orvane.cfg (so does FILE.cfg)"},
    {"trace", 0, nullptr, "write the trace to standard error (so does ORVANE_TRACE=1)"},
    {"help", 0, nullptr, "print this text"},
    {"version", 0, nullptr, "print the version"},
};
enum Option { kPort = 1, kSettings, kTrace, kHelp, kVersion };  // kOptions' order
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
static_assert(kVersion == kOptionCount);

const char kOperand[] = "FILE.cfg";
const char kSummary[] = "The live dashboard of the operator interface's serial stream.";
// The manual page says more than --help; lines in the form of platform/command_line.h.
const char kDescription[] =
    "Orvane opens one window over a fixed dashboard picture: 32 LEDs and 16 read-outs that\n"
    "follow the frames the operator interface streams out of its dashboard serial port at\n"
    "19200 baud. Only packets whose CRC and sequence number are right are shown; when none\n"
    "has come for a second the values look stale. The port, the display rate and the labels\n"
    "are kept in a settings file; the menus load, save and change them.\n"
    "\n"
    "Without hardware, the simulator of orvane-tool stands in for the operator interface:\n"
    "  orvane-tool simulate --pty --as COM1 &\n"
    "  orvane";

constexpr std::size_t kHelpColumn = 22;
constexpr std::size_t kUsageWidth = 80;

std::vector<option> GetoptTable() {
    std::vector<option> table;
    for (int i = 0; i < kOptionCount; ++i) {
        table.push_back({kOptions[i].name,
                         kOptions[i].valueName != nullptr ? required_argument : no_argument,
                         nullptr, i + 1});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// "[--port COMn|DEVICE]" and the like, then the operand.
std::vector<std::string> SynopsisWords() {
    std::vector<std::string> words;
    for (const OptionDef& o : kOptions) {
        std::string word = std::string("[--") + o.name;
        if (o.valueName != nullptr) word.append(" ").append(o.valueName);
        words.push_back(word + "]");
    }
    words.push_back(std::string("[") + kOperand + "]");
    return words;
}

}  // namespace

std::string DashboardHelpText() {
    const std::string lead = "usage: orvane";
    std::string text = lead;
    std::size_t lineStart = 0;
    for (const std::string& word : SynopsisWords()) {
        if (text.size() - lineStart + 1 + word.size() > kUsageWidth) {
            text += '\n';
            lineStart = text.size();
            text += std::string(lead.size(), ' ');
        }
        text += ' ' + word;
    }
    text += std::string("\n") + kSummary + '\n';
    for (const OptionDef& o : kOptions) {
        std::string label = std::string("  --") + o.name;
        if (o.valueName != nullptr) label.append(" ").append(o.valueName);
        label.resize(std::max(label.size() + 2, kHelpColumn), ' ');
        std::string indented;
        for (const char* c = o.help; *c != '\0'; ++c) {
            indented += *c;
            if (*c == '\n') indented += std::string(kHelpColumn, ' ');
        }
        text += label + indented + '\n';
    }
    return text;
}

std::string DashboardManPage() {
    std::string page =
        ".\\\" Made from orvane's --help text; regenerate with the 'man-pages' target.\n"
        ".TH ORVANE 1 \"\" \"Orvane\" \"User Commands\"\n"
        ".SH NAME\n"
        "orvane \\- live dashboard of a robot operator interface's serial stream\n"
        ".SH SYNOPSIS\n"
        ".B orvane\n";
    for (const OptionDef& o : kOptions) {
        page.append("[\\fB\\-\\-").append(RoffEscape(o.name)).append("\\fR");
        if (o.valueName != nullptr) page.append(" \\fI").append(RoffEscape(o.valueName));
        page.append(o.valueName != nullptr ? "\\fR]\n" : "]\n");
    }
    page.append("[\\fI").append(RoffEscape(kOperand)).append("\\fR]\n");
    page += ".SH DESCRIPTION\n" + ManParagraphs(kDescription);
    page += ".SH OPTIONS\n";
    for (const OptionDef& o : kOptions) {
        page.append(".TP\n\\fB\\-\\-").append(RoffEscape(o.name)).append("\\fR");
        if (o.valueName != nullptr)
            page.append(" \\fI").append(RoffEscape(o.valueName)).append("\\fR");
        page.append("\n").append(RoffEscape(o.help)).append("\n");
    }
    page += DashboardManWindowsAndKeys();
    page +=
        ".SH EXIT STATUS\n"
        "0 when the window is closed and after \\fB\\-\\-help\\fR or \\fB\\-\\-version\\fR; 2 for "
        "a\n"
        "usage error (one line on standard error).\n";
    page += DashboardManReference();
    return page;
}

bool ParseCommandLine(int argc, char** argv, CommandLine& options, int& exitStatus, FILE* out,
                      FILE* err) {
    static const std::vector<option> table = GetoptTable();
    optind = 0;  // a full new scan, also when called again
    opterr = 0;
    exitStatus = 0;
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":", table.data(), nullptr);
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
                std::fputs(DashboardHelpText().c_str(), out);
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
