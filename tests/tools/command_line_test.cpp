// orvane-tool's command line: the same cases for every verb (help, unknown options, values in
// both forms, "--"), the program's own options, refusing to write binary to a terminal, and
// the manual page against the --help texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/tool_verbs.h"

namespace {

// One verb's option that takes a number, and a value it refuses.
struct VerbCase {
    std::string verb;
    // Held without its dashes, so that the tests can build both "--skip x" and "--skip=x" from
    // "skip".
    std::string numberOption;
    // What the tool says when the value is "x", without the program name and the help hint that
    // UsageLine puts around it. The limits are part of the text, so changing an option's range
    // means changing it here too.
    std::string badNumberMessage;
};

const VerbCase kVerbs[] = {
    {"decode", "skip", "--skip wants a whole number from 0 to 40, not 'x'"},
    {"record", "count", "--count wants a whole number from 1 to 1000000000000, not 'x'"},
    {"replay", "speed", "--speed wants a number from 0.01 to 1000, not 'x'"},
    {"simulate", "count", "--count wants a whole number from 1 to 1000000000000000, not 'x'"},
};

// The whole of standard error for a usage error, line end included. An empty verb stands for the
// program itself: "no verb given" becomes "orvane-tool: no verb given (see 'orvane-tool --help')".
std::string UsageLine(const std::string& verb, const std::string& message) {
    const std::string program = verb.empty() ? "orvane-tool" : "orvane-tool " + verb;
    return program + ": " + message + " (see '" + program + " --help')\n";
}

TEST(CommandLine, EveryVerbTakesTheSameForms) {
    for (const VerbCase& c : kVerbs) {
        const std::string& v = c.verb;
        const ToolRun help = RunTool(v + " --help");
        EXPECT_EQ(help.status, 0) << v;
        EXPECT_EQ(help.err, "") << v;
        // rfind with position 0 can match only at the very start, so this asks for a prefix and
        // not for the text somewhere in the output.
        EXPECT_EQ(help.out.rfind("usage: orvane-tool " + v + " [options]", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("  -h, --help"), std::string::npos) << v;
        // The --help text is the reference; the two other ways to ask must give it byte for byte.
        EXPECT_EQ(RunTool(v + " -h").out, help.out) << v;
        EXPECT_EQ(RunTool("help " + v).out, help.out) << v;

        // Arguments after the verb, and the message each must give. An unknown option is named
        // without the value attached to it, so "--frobnicate=3" reads like "--frobnicate".
        const std::pair<std::string, std::string> errors[] = {
            {"--frobnicate", "unknown option '--frobnicate'"},
            {"--frobnicate=3", "unknown option '--frobnicate'"},
            {"-Z", "unknown option '-Z'"},
            {"--help=yes", "--help takes no value"},
            {"--" + c.numberOption + " x", c.badNumberMessage},
            {"--" + c.numberOption + "=x", c.badNumberMessage},
        };
        for (const auto& [args, message] : errors) {
            const ToolRun run = RunTool(v + " " + args);
            EXPECT_EQ(run.status, 2) << v << " " << args;
            EXPECT_EQ(run.out, "") << v << " " << args;
            EXPECT_EQ(run.err, UsageLine(v, message)) << v << " " << args;
        }
        // Here the option is the last argument, so there is nothing for it to take as its value.
        const ToolRun missing = RunTool(v + " --" + c.numberOption);
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(
            missing.err.rfind("orvane-tool " + v + ": --" + c.numberOption + " wants a value", 0),
            0u)
            << missing.err;
        // After "--" nothing is an option, not even --help.
        const ToolRun ended = RunTool(v + " -- --help");
        // Taken as an option, --help would give status 0 and the usage text on standard output;
        // status 2 with a single error line shows that it was read as a plain argument.
        EXPECT_EQ(ended.status, 2) << v;
        EXPECT_EQ(ended.out, "") << v;
        EXPECT_EQ(Lines(ended.err).size(), 1u) << ended.err;
    }
}

TEST(CommandLine, ValuesReadTheSameInBothForms) {
    const std::string fixture = std::string(ORVANE_FIXTURES) + "/decode_small.bin";
    // This output is the reference for the two runs below, which change only how the same options
    // are written and where the file name stands.
    const ToolRun separate = RunTool("decode --events --chunk 7 --skip 0 '" + fixture + "'");
    ASSERT_EQ(separate.status, 0) << separate.err;
    EXPECT_EQ(RunTool("decode '" + fixture + "' --events --chunk=7 --skip=0").out, separate.out);
    // An option may be cut to a beginning that fits no other option of the verb, with its value in
    // either form.
    EXPECT_EQ(RunTool("decode --ev --chu=7 --sk 0 '" + fixture + "'").out, separate.out);

    const ToolRun frames = RunTool("simulate --fast --count=3");
    EXPECT_EQ(frames.status, 0) << frames.err;
    // A frame is 26 bytes, so three of them make 78 and nothing else may be on standard output.
    EXPECT_EQ(frames.out.size(), 3 * 26u);
    EXPECT_EQ(RunTool("simulate --fast --count 3").out, frames.out);

    // "--c" begins three of this verb's options. The message lists them in a fixed order, so a new
    // option starting with "c" changes the expected text.
    const ToolRun ambiguous = RunTool("simulate --c 1");
    EXPECT_EQ(ambiguous.err,
              UsageLine("simulate", "ambiguous option '--c' (--count, --channel, --corrupt)"));
}

TEST(CommandLine, TheProgramsOwnOptionsAndVerbs) {
    const ToolRun version = RunTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("orvane-tool ") + ORVANE_VERSION_TEXT + "\n");

    const ToolRun help = RunTool("help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(RunTool("--help").out, help.out);
    for (const ToolVerb& verb : ToolVerbs()) {
        EXPECT_NE(help.out.find(std::string("\n  ") + verb.name + " "), std::string::npos)
            << verb.name;
    }

    EXPECT_NE(help.out.find("\n  help      print the help of a verb"), std::string::npos);
    // help takes itself as any verb, as git's does.
    const ToolRun helpHelp = RunTool("help help");
    EXPECT_EQ(helpHelp.status, 0);
    EXPECT_EQ(helpHelp.err, "");
    EXPECT_EQ(helpHelp.out.rfind("usage: orvane-tool help [options] [VERB]\n", 0), 0u)
        << helpHelp.out;
    EXPECT_EQ(RunTool("help --help").out, helpHelp.out);

    const std::pair<std::string, std::string> errors[] = {
        {"", "no verb given"},
        {"frobnicate", "unknown verb 'frobnicate'"},
        {"help frobnicate", "unknown verb 'frobnicate'"},
        {"help decode replay", "help takes one verb, not 'replay'"},
        {"--frobnicate", "unknown option '--frobnicate'"},
    };
    for (const auto& [args, message] : errors) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(run.err, UsageLine("", message)) << args;
    }
}

TEST(CommandLine, HelpAndVersionThatReachNobodyFail) {
    for (const std::string args : {"--help", "--version", "help", "help replay", "decode --help"}) {
        // On Linux each write to /dev/full fails with "No space left on device", so the tool must
        // notice the failed output and not exit with 0.
        const ToolRun run = RunTool(args + " >/dev/full");
        EXPECT_EQ(run.status, 2) << args;
        // "decode --help" is answered by the verb and fails under the verb's name, while "help
        // replay" is answered by the program.
        const std::string program = args == "decode --help" ? "orvane-tool decode" : "orvane-tool";
        EXPECT_EQ(run.err, program + ": cannot write standard output: No space left on device\n")
            << args;
    }
}

TEST(CommandLine, BinaryIsNeverWrittenToATerminal) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The master
    // stays open until all cases have run, since the other end is usable only as long as it is.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string at once, because ptsname returns a static buffer that a later call may
    // overwrite.
    const std::string terminal = ::ptsname(master);
    // Refused before anything is opened, so the capture and the port need not exist.
    const std::string capture = TempPath("never.pcap");
    // Each hint names the outputs that the verb itself offers. "--out -" means standard output, so
    // it is refused just like giving no output at all.
    const std::pair<std::string, std::string> cases[] = {
        {"simulate --count 1", "use --out FILE, --port DEVICE or --pty"},
        {"simulate --count 1 --out -", "use --out FILE, --port DEVICE or --pty"},
        {"replay '" + capture + "'", "use --pty, --port DEVICE or --out FILE"},
        {"record --port COM1 --out -", "use --out FILE"},
    };
    for (const auto& [args, hint] : cases) {
        // Only standard output goes to the terminal; the error text still comes back in run.err.
        const ToolRun run = RunTool(args + " >'" + terminal + "'");
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("to a terminal; " + hint), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
    ::close(master);
}

TEST(CommandLine, TheManualPageIsMadeFromTheHelpTexts) {
    EXPECT_EQ(ReadFile(ORVANE_MAN_PAGE), ToolManPage())
        << "man/orvane-tool.1 is out of date: cmake --build build --target man-pages";
    // Every option of every verb is in it, as roff writes it.
    const std::string page = ToolManPage();
    // The comparison above has the generator on both sides once the page is rebuilt, so it can't
    // show an option that the generator leaves out. This loop goes by the verbs' own option tables
    // instead.
    for (const ToolVerb& verb : ToolVerbs()) {
        for (const OptionDef& option : verb.command->options) {
            std::string name;
            for (const char* p = option.name; *p != '\0'; ++p) {
                // Hyphens inside a name are escaped too: "a-b" is looked for as "a\-b".
                name += *p == '-' ? std::string("\\-") : std::string(1, *p);
            }
            // The closing font switch right after the name keeps a longer option with the same
            // beginning from passing for this one.
            EXPECT_NE(page.find("\\fB\\-\\-" + name + "\\fR"), std::string::npos)
                << verb.name << " --" << option.name;
        }
    }
}

}  // namespace
