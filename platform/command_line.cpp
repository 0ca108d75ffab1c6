/*
 * Parses a command's options and operands from a table of option definitions, and renders help
 * text and man page sections from the same table. Parsing runs on getopt_long with its own
 * messages turned off; failures are printed here as one line on standard error and come back as an
 * exit status, while -1 tells the caller to carry on. The help option is not in a command's table
 * but is added behind it by OptionAt and OptionCount, so loops over options must go through those
 * two. getopt keeps its state in globals, so two parses must not run at the same time.
 */
#include "platform/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Long options are told apart by their index; short letters map back through the table.
constexpr int kLongBase = 256;
// The column where help text starts; a label needs at least one space before it, so up to 21
// characters fit on the same line.
constexpr std::size_t kOptionColumn = 22;

// ParseCommandLine recognises this option by its address, so it must stay a single object that is
// handed out by reference.
const OptionDef kHelpOption{"help", 'h', nullptr, "show this help and exit"};

// The 0 in the attribute says that the arguments come as a va_list, so the compiler checks the
// format string alone.
void PrintLine(const CommandDef& command, const char* prefix, bool seeHelp, const char* format,
               va_list args) __attribute__((format(printf, 4, 0)));
void PrintLine(const CommandDef& command, const char* prefix, bool seeHelp, const char* format,
               va_list args) {
    std::string line = std::string(command.program) + ": " + prefix;
    // A message longer than 511 characters is cut; the program name and the hint are added outside
    // this buffer and stay whole.
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    line += message;
    if (seeHelp) line += std::string(" (see '") + command.program + " --help')";
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// The index one past the command's own options stands for --help, which therefore comes last in
// help texts and man pages.
const OptionDef& OptionAt(const CommandDef& command, std::size_t i) {
    return i < command.options.size() ? command.options[i] : kHelpOption;
}

std::size_t OptionCount(const CommandDef& command) { return command.options.size() + 1; }

std::string OptionLabel(const OptionDef& option) {
    std::string label;
    if (option.shortName != 0) label = std::string("-") + option.shortName + ", ";
    label += std::string("--") + option.name;
    if (option.valueName != nullptr) label += std::string(" ") + option.valueName;
    return label;
}

// The long options whose names start with `typed` (as getopt matches abbreviations).
std::vector<std::string> Candidates(const CommandDef& command, const std::string& typed) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < OptionCount(command); ++i) {
        const std::string name = OptionAt(command, i).name;
        // An exact name wins over longer names that begin with it, so it is never reported as
        // ambiguous.
        if (name == typed) return {name};
        if (name.rfind(typed, 0) == 0) names.push_back(name);
    }
    return names;
}

int UnknownOption(const CommandDef& command, const char* arg) {
    if (std::strncmp(arg, "--", 2) != 0) return UsageError(command, "unknown option '%s'", arg);
    std::string typed = arg + 2;
    // Drops an attached value: "--c=x" is looked up as "c", which with the options ca and cert
    // gives "ambiguous option '--c' (--ca, --cert)".
    typed = typed.substr(0, typed.find('='));
    const std::vector<std::string> names = Candidates(command, typed);
    if (names.size() > 1) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "--" : ", --") + name;
        return UsageError(command, "ambiguous option '--%s' (%s)", typed.c_str(), list.c_str());
    }
    return UsageError(command, "unknown option '--%s'", typed.c_str());
}

void AppendLines(std::string& out, const char* lines) {
    if (lines == nullptr || *lines == '\0') return;
    out += lines;
    out += '\n';
}

}  // namespace

bool ParsedCommandLine::Has(const char* name) const { return Value(name) != nullptr; }

// The loop runs to the end, so the last of several uses of an option wins. An option given without
// a value yields "", which keeps it apart from null for one not given, and Has relies on that.
const char* ParsedCommandLine::Value(const char* name) const {
    const char* value = nullptr;
    for (const Given& given : options) {
        if (std::strcmp(given.option->name, name) == 0) value = given.value ? given.value : "";
    }
    return value;
}

// `argv` starts at the first argument, not at the program name. The result keeps pointers into the
// command's option table and the argument strings, so both must outlive it. A return other than -1
// is an exit status, which is also how a printed --help ends, and `out` may then be partly filled.
int ParseCommandLine(const CommandDef& command, int argc, char** argv, ParsedCommandLine& out) {
    std::vector<option> longOptions;
    std::string shortOptions = ":";  // ':' first: a missing value is told apart from the rest
    for (std::size_t i = 0; i < OptionCount(command); ++i) {
        const OptionDef& o = OptionAt(command, i);
        // Each option returns its own number, 256 plus its index, so the third one gives 258 and
        // cannot collide with a short letter. Distinct numbers also make getopt report a shared
        // abbreviation as ambiguous.
        longOptions.push_back(option{o.name,
                                     o.valueName != nullptr ? required_argument : no_argument,
                                     nullptr, kLongBase + static_cast<int>(i)});
        if (o.shortName != 0) {
            shortOptions += o.shortName;
            if (o.valueName != nullptr) shortOptions += ':';
        }
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back(option{nullptr, 0, nullptr, 0});

    // getopt wants the program name in front; it permutes this copy, never the caller's.
    std::vector<char*> args;
    args.push_back(const_cast<char*>(command.program));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // The closing null pointer is not counted, as with main's argc.
    const int count = static_cast<int>(args.size()) - 1;

    out = ParsedCommandLine{};
    opterr = 0;
    optind = 0;  // glibc: start afresh, also after an earlier parse in this process
    for (;;) {
        const int c =
            getopt_long(count, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) break;
        // After a long option getopt has already moved optind on, so the element before it is the
        // one just read.
        const char* arg = args[static_cast<std::size_t>(optind - 1)];
        // getopt leaves the cause in optopt: the option's number when a flag was given a value
        // ("--help=x"), the letter for an unknown short option, and 0 for an unknown or ambiguous
        // long one.
        if (c == '?') {
            if (optopt >= kLongBase) {
                return UsageError(
                    command, "--%s takes no value",
                    OptionAt(command, static_cast<std::size_t>(optopt - kLongBase)).name);
            }
            if (optopt != 0) return UsageError(command, "unknown option '-%c'", optopt);
            return UnknownOption(command, arg);
        }
        if (c == ':') {
            // optopt holds the number or the letter, depending on how the option was typed; either
            // is mapped back, so the message names the long form.
            const OptionDef* missing = nullptr;
            for (std::size_t i = 0; i < OptionCount(command); ++i) {
                const OptionDef& o = OptionAt(command, i);
                if (optopt == kLongBase + static_cast<int>(i) ||
                    (o.shortName != 0 && optopt == o.shortName)) {
                    missing = &o;
                }
            }
            return UsageError(command, "--%s wants a value (%s)", missing ? missing->name : "?",
                              missing && missing->valueName ? missing->valueName : "");
        }
        const OptionDef* given = nullptr;
        if (c >= kLongBase) {
            given = &OptionAt(command, static_cast<std::size_t>(c - kLongBase));
        } else {
            for (std::size_t i = 0; i < OptionCount(command); ++i) {
                if (OptionAt(command, i).shortName == c) given = &OptionAt(command, i);
            }
        }
        // Help ends the parse at once: a mistake before --help is reported, one after it is never
        // reached.
        if (given == &kHelpOption) return PrintOutput(command, HelpText(command));
        if (given == nullptr) return UnknownOption(command, arg);
        out.options.push_back({given, given->valueName != nullptr ? optarg : nullptr});
    }
    // getopt has moved the operands behind the options by now, so they run from optind to the end
    // in the order they were typed.
    for (int i = optind; i < count; ++i) out.operands.push_back(args[static_cast<std::size_t>(i)]);
    return -1;
}

// Returns the failure status so that a caller can print and leave in a single return statement.
int UsageError(const CommandDef& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLine(command, "", true, format, args);
    va_end(args);
    return kExitFailure;
}

// For failures that the help text would not explain, so the line carries no pointer to --help.
int CommandFailure(const CommandDef& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLine(command, "", false, format, args);
    va_end(args);
    return kExitFailure;
}

int PrintOutput(const CommandDef& command, const std::string& text) {
    // Standard output is buffered: a write error shows only once the buffer is flushed.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush comes first in the condition, so it runs even after a short write.
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return kExitOk;
    const int error = errno != 0 ? errno : EIO;
    // Clears the stream's sticky error flag, which would otherwise make the next call fail as
    // well.
    std::clearerr(stdout);
    return CommandFailure(command, "cannot write standard output: %s", std::strerror(error));
}

void CommandWarning(const CommandDef& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLine(command, "warning: ", false, format, args);
    va_end(args);
}

// Sets `value` only on success and `status` only on failure, so a default in `value` survives a
// refused text.
bool IntegerValue(const CommandDef& command, const char* option, const char* text, long long min,
                  long long max, long long& value, int& status) {
    if (text != nullptr && *text != '\0') {
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text, &end, 10);
        // errno catches numbers too large for long long, which strtoll clamps. `end` catches the
        // rest: in "12x" it stops at the 'x', and in "abc" it never leaves the start.
        if (errno == 0 && *end == '\0' && parsed >= min && parsed <= max) {
            value = parsed;
            return true;
        }
    }
    status = UsageError(command, "--%s wants a whole number from %lld to %lld, not '%s'", option,
                        min, max, text != nullptr ? text : "");
    return false;
}

bool NumberValue(const CommandDef& command, const char* option, const char* text, double min,
                 double max, double& value, int& status) {
    if (text != nullptr && *text != '\0') {
        errno = 0;
        char* end = nullptr;
        const double parsed = std::strtod(text, &end);
        // strtod also reads "inf" and "nan", which isfinite refuses whatever the limits are.
        if (errno == 0 && *end == '\0' && std::isfinite(parsed) && parsed >= min && parsed <= max) {
            value = parsed;
            return true;
        }
    }
    status = UsageError(command, "--%s wants a number from %g to %g, not '%s'", option, min, max,
                        text != nullptr ? text : "");
    return false;
}

// The operands, summary and notes may be null, but each option must have a help string, because
// its lines are scanned unchecked.
std::string HelpText(const CommandDef& command) {
    std::string out = std::string("usage: ") + command.program + " [options]";
    if (command.operands != nullptr && *command.operands != '\0')
        out += std::string(" ") + command.operands;
    out += '\n';
    AppendLines(out, command.summary);
    out += "\nOptions:\n";
    for (std::size_t i = 0; i < OptionCount(command); ++i) {
        const OptionDef& o = OptionAt(command, i);
        std::string label = "  " + OptionLabel(o);
        // "  --password-file FILE" has 22 characters, and 22 + 1 > 22 puts it on a line of its
        // own; the cleared label is then padded to a blank one, so the help starts below in the
        // usual column.
        if (label.size() + 1 > kOptionColumn) {
            out += label + '\n';
            label.clear();
        }
        label.resize(kOptionColumn, ' ');
        const char* line = o.help;
        for (bool first = true;; first = false) {
            const char* end = std::strchr(line, '\n');
            out += (first ? label : std::string(kOptionColumn, ' '));
            out.append(line,
                       end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line));
            out += '\n';
            if (end == nullptr) break;
            line = end + 1;
        }
    }
    if (command.notes != nullptr && *command.notes != '\0') {
        out += '\n';
        AppendLines(out, command.notes);
    }
    return out;
}

// Makes text literal for roff: a backslash would start an escape, a plain '-' may print as a
// hyphen that cannot be pasted into a shell, and a '.' or quote at the start of a line would be
// read as a request. The zero-width \& in front prevents the last.
std::string RoffEscape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n')) {
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Turns plain lines into roff paragraphs, with lines indented by two spaces as unfilled examples.
// The lines "A", "  B", "C" give .PP, A, .PP, .nf, the example, .fi, .PP, C. Blank lines print
// nothing themselves; they close an open example and make the next line start a paragraph.
std::string ManParagraphs(const char* lines) {
    std::string out;
    if (lines == nullptr) return out;
    bool example = false;
    bool startOfParagraph = true;
    for (const char* line = lines; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string text(
            line, end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line));
        const bool isExample = text.rfind("  ", 0) == 0;
        if (text.empty()) {
            if (example) out += ".fi\n";
            example = false;
            startOfParagraph = true;
        } else {
            if (isExample && !example) out += ".PP\n.nf\n";
            if (!isExample && example) out += ".fi\n";
            if (!isExample && (example || startOfParagraph)) out += ".PP\n";
            example = isExample;
            startOfParagraph = false;
            out += RoffEscape(text) + '\n';
        }
        if (end == nullptr) break;
        line = end + 1;
    }
    // Text that ends inside an example would otherwise leave filling off for whatever follows on
    // the page.
    if (example) out += ".fi\n";
    return out;
}

std::string ManSection(const CommandDef& command) {
    const std::string program = RoffEscape(command.program);
    std::string out;
    out.append(".SS ").append(program).append("\n.B ").append(program);
    out.append("\n[\\fIoptions\\fR]");
    if (command.operands != nullptr && *command.operands != '\0') {
        out.append(" ").append(RoffEscape(command.operands));
    }
    out += "\n";
    out += ManParagraphs(command.summary);
    for (std::size_t i = 0; i < OptionCount(command); ++i) {
        const OptionDef& o = OptionAt(command, i);
        // .TP takes the next line as the tag and what follows as its indented body, so the label
        // must stay on one line.
        out += ".TP\n";
        std::string label;
        if (o.shortName != 0) label = std::string("\\fB\\-") + o.shortName + "\\fR, ";
        label.append("\\fB\\-\\-").append(RoffEscape(o.name)).append("\\fR");
        if (o.valueName != nullptr)
            label.append(" \\fI").append(RoffEscape(o.valueName)).append("\\fR");
        out += label + "\n";
        // Lines of an option's help that start with spaces are examples; the rest is prose.
        std::string prose;
        for (const char* line = o.help; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            std::string text(
                line, end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line));
            if (text.rfind("  ", 0) == 0) {
                // The prose gathered so far goes out before the example, which keeps the two in
                // their written order.
                out += RoffEscape(prose);
                prose.clear();
                out += ".nf\n" + RoffEscape(text) + "\n.fi\n";
            } else {
                prose += text + "\n";
            }
            if (end == nullptr) break;
            line = end + 1;
        }
        out += RoffEscape(prose);
    }
    if (command.notes != nullptr) out += ManParagraphs(command.notes);
    return out;
}

// A null `path` means standard output, which is flushed but left open for the rest of the program.
int WriteManPage(const char* program, const std::string& page, const char* path) {
    FILE* out = path != nullptr ? std::fopen(path, "w") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path, std::strerror(errno));
        return kExitFailure;
    }
    const bool ok = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    // Closing or flushing comes before `ok` in the condition, so the file is closed even after a
    // short write, and an error that shows only when the buffer is written out still counts.
    return (out != stdout ? std::fclose(out) == 0 : std::fflush(out) == 0) && ok ? kExitOk
                                                                                 : kExitFailure;
}
