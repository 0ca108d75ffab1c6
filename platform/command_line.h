// One command-line grammar for the product's programs (orvane-tool's verbs, and the dashboard
// itself): GNU long options through getopt_long ("--opt value", "--opt=value", unique
// prefixes, "-h", "--" ending the options, operands anywhere), with the help text and the man
// page made from the same option table so the two cannot drift.
//
// Every usage error reads "<program>: <message> (see '<program> --help')" on one line of
// standard error and gives exit status 2. Parsing uses getopt's globals: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 2;  // usage errors and failures alike, one line each

struct OptionDef {
    const char* name;       // long name without "--"
    char shortName;         // 0: none
    const char* valueName;  // null: a flag that takes no value
    const char* help;       // lines separated by '\n', without the final line end
};

struct CommandDef {
    const char* program;   // as it is typed: "orvane-tool decode"
    const char* operands;  // after "[options]" in the usage line: "[FILE|-]", or ""
    // Lines separated by '\n'. Lines starting with two spaces are examples, kept as they are
    // in the man page; the others are prose.
    const char* summary;
    std::span<const OptionDef> options;  // -h/--help is added by the parser
    const char* notes;                   // after the options, in the same form; may be null
};

struct ParsedCommandLine {
    struct Given {
        const OptionDef* option;
        const char* value;  // null for a flag
    };
    std::vector<Given> options;  // in the order given
    std::vector<const char*> operands;

    bool Has(const char* name) const;
    // The value given last for `name`, or null.
    const char* Value(const char* name) const;
};

// Parses the arguments after the program (or verb) name. Returns -1 when the command line
// is good; otherwise the exit status, after printing the help on standard output (0) or a
// usage error on standard error (2).
int ParseCommandLine(const CommandDef& command, int argc, char** argv, ParsedCommandLine& out);

// Prints "<program>: <message> (see '<program> --help')" to standard error; returns 2.
int UsageError(const CommandDef& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Prints "<program>: <message>" to standard error; returns 2.
int CommandFailure(const CommandDef& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Writes `text` to standard output and flushes it. Returns 0, or 2 after "<program>: cannot
// write standard output: <reason>" on standard error (a full disk, a closed descriptor), so
// that --help and --version that reached nobody do not claim success.
int PrintOutput(const CommandDef& command, const std::string& text);
// Prints "<program>: warning: <message>" to standard error.
void CommandWarning(const CommandDef& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Option values. False after a usage error naming the option and the range (status 2 in
// `status`); `text` may be null (reported as empty).
bool IntegerValue(const CommandDef& command, const char* option, const char* text, long long min,
                  long long max, long long& value, int& status);
bool NumberValue(const CommandDef& command, const char* option, const char* text, double min,
                 double max, double& value, int& status);

// The help text: usage line, summary, options with -h/--help, notes.
std::string HelpText(const CommandDef& command);
// The same as a man page section: ".SS", a synopsis, the summary, a ".TP" per option.
std::string ManSection(const CommandDef& command);
// Text as roff input: backslashes, minus signs and leading dots escaped.
std::string RoffEscape(const std::string& text);
// `lines` (in the summary form) as man page paragraphs and examples.
std::string ManParagraphs(const char* lines);

// The main() of a man page generator: writes `page` to the file `path` (standard output when
// null) and returns 0, or 2 after a line on standard error that names `program`.
int WriteManPage(const char* program, const std::string& page, const char* path);
