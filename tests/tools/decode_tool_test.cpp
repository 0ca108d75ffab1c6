// Drives the built orvane-tool decode on the fixture stream in tests/fixtures (made by
// make_decode_fixture.py; decode_small.events.jsonl holds its checked event stream).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

// RunTool hands its text to a shell, so the tests put this path inside single quotes wherever they
// use it.
const std::string kFixture = std::string(ORVANE_FIXTURES) + "/decode_small.bin";

ToolRun RunDecode(const std::string& args) { return RunTool("decode " + args); }

// Each zero brings its own leading comma, so the result can follow a field directly: Zeros(2)
// gives ",0,0".
std::string Zeros(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += ",0";
    return out;
}

TEST(DecodeTool, EventsOfTheFixtureStream) {
    const ToolRun run = RunDecode("--events --verbosity 1 --skip 0 '" + kFixture + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadFile(std::string(ORVANE_FIXTURES) + "/decode_small.events.jsonl"));
}

TEST(DecodeTool, ChunkingChangesOnlyTheReadSizes) {
    const std::string base = "--events --verbosity 0 --skip 3 ";
    const auto whole = Lines(RunDecode(base + "'" + kFixture + "'").out);
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(whole.empty());
    // The nine attempts add up: 5 accepted, 1 bad checksum, 2 runts and 1 wrong packet. Both read
    // sizes are 196 because the whole stream arrived in one read.
    EXPECT_EQ(whole.back(),
              "{\"op\":\"stats\",\"txcnt\":0,\"rxattn\":9,\"rxok\":5,\"badck\":1,\"runt\":2,"
              "\"wrg-pkt#\":1,\"wrg-ch#\":0,\"wrg-tm#\":0,\"commerr\":0,\"rxlen\":196,"
              "\"rxlenpk\":196}");
    // 196 bytes in chunks of 1, 5 and 7: the last reads are 1, 1 and 7 bytes.
    const std::pair<int, const char*> chunkings[] = {{1, "\"rxlen\":1,\"rxlenpk\":1}"},
                                                     {5, "\"rxlen\":1,\"rxlenpk\":5}"},
                                                     {7, "\"rxlen\":7,\"rxlenpk\":7}"}};
    // The first size is that of the last read, the second that of the largest: 196 = 39 * 5 + 1
    // gives 1 and 5, while 196 = 28 * 7 gives 7 and 7.
    for (const auto& [chunk, sizes] : chunkings) {
        // Standard input, named and unnamed, reads the same as the file.
        const char* input = chunk == 5 ? "- < " : chunk == 7 ? "< " : "";
        const auto split = Lines(RunDecode(base + "--chunk " + std::to_string(chunk) + " " + input +
                                           "'" + kFixture + "'")
                                     .out);
        // Equal sizes also keep the three-iterator std::equal below from running past the end of
        // split.
        ASSERT_EQ(split.size(), whole.size()) << chunk;
        // Leaves out the last line, the counters, because its read sizes depend on the chunk.
        EXPECT_TRUE(std::equal(whole.begin(), whole.end() - 1, split.begin())) << chunk;
        EXPECT_NE(split.back().find(sizes), std::string::npos) << split.back();
    }
}

TEST(DecodeTool, DefaultsShowNumbersOnOnePacketInNineAndLogNothing) {
    const auto lines = Lines(RunDecode("--events '" + kFixture + "'").out);
    int ints = 0, logs = 0;
    for (const auto& line : lines) {
        ints += line.find("\"op\":\"int\"") != std::string::npos;
        logs += line.find("\"op\":\"log\"") != std::string::npos;
    }
    EXPECT_EQ(ints, 15);  // only the first accepted packet refreshes the fields
    EXPECT_EQ(logs, 0);
}

TEST(DecodeTool, CsvIsCleanWithOneRowPerAcceptedPacketAndTheCountersOnStandardError) {
    // Covers the value both after a space and after an equals sign; the trailing space keeps the
    // option apart from the quoted path.
    for (const char* chunk : {"", "--chunk 1 ", "--chunk=5 "}) {
        const ToolRun run = RunDecode(std::string("--csv ") + chunk + "'" + kFixture + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = Lines(run.out);
        // The header plus the five packets counted as rxok; the fixed indexes below rely on this
        // count.
        ASSERT_EQ(lines.size(), 1 + 5u) << chunk;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(lines[0].rfind("time,utc,packet,offset,sequence,team,channel,battery_raw,"
                                 "battery_volts,Tether Detect,No Data,Valid Rx,",
                                 0),
                  0u);
        EXPECT_NE(lines[0].find(",Switch 16,Analog 1,"), std::string::npos);
        // The comma and the 12 characters of the name make 13, so this has to be the last column.
        EXPECT_EQ(lines[0].substr(lines[0].size() - 13), ",Port 1 Wheel");
        // Raw bytes have no times. Valid Rx lit, analog 1 = 127, everything else 0.
        EXPECT_EQ(lines[1], ",,1,2,10,2748,5,156,10.0,0,0,1" + Zeros(29) + ",127" + Zeros(12));
        EXPECT_EQ(lines[3].rfind(",,3,80,13,2748,5,155,9.9,", 0), 0u);
        for (const std::string& line : lines) {
            // Two time columns, seven packet columns and 45 signals make 54 fields, hence 53
            // commas, in the header as in the rows. The first row's signals add up the same way: 3
            // + 29 + 1 + 12 = 45.
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2 + 7 + 45 - 1) << line;
        }
        EXPECT_EQ(Lines(run.err).size(), 1u);
        EXPECT_EQ(run.err.rfind("{\"op\":\"stats\",\"txcnt\":0,\"rxattn\":9,", 0), 0u) << run.err;
    }
}

TEST(DecodeTool, AnEmptyInputGivesZeroCounters) {
    // Ends with a newline because it is compared with the raw output, not with split lines.
    const std::string zeros =
        "{\"op\":\"stats\",\"txcnt\":0,\"rxattn\":0,\"rxok\":0,\"badck\":0,\"runt\":0,"
        "\"wrg-pkt#\":0,\"wrg-ch#\":0,\"wrg-tm#\":0,\"commerr\":0,\"rxlen\":0,\"rxlenpk\":0}\n";
    for (const char* input : {"</dev/null", "- </dev/null", "/dev/null", "--chunk 1 </dev/null"}) {
        const ToolRun run = RunDecode(std::string("--events ") + input);
        EXPECT_EQ(run.status, 0) << input << ": " << run.err;
        EXPECT_EQ(run.out, zeros) << input;
        EXPECT_EQ(run.err, "") << input;
    }
}

TEST(DecodeTool, BadInputsFailWithOneLineAndStatusTwo) {
    // In order: a missing file, a zero and a non-numeric chunk, an option without its value, a
    // fraction, an unknown option, two modes at once and two inputs. The last is left unquoted so
    // that the shell passes two arguments.
    const char* cases[] = {"'/nonexistent/stream.bin'", "--chunk 0",    "--chunk x",      "--skip",
                           "--verbosity 1.5",           "--frobnicate", "--events --csv", "a b"};
    for (const char* args : cases) {
        const ToolRun run = RunDecode(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(Lines(run.err).size(), 1u) << args << ": " << run.err;
    }
}

TEST(DecodeTool, HelpDocumentsTheModes) {
    const ToolRun run = RunDecode("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* word :
         {"--events", "--csv", "--chunk", "--skip", "--verbosity", "battery_volts"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

TEST(SimulateTool, AFailedWriteEndsWithOneLineAndStatus2) {
    // /dev/full opens normally but fails each write with "no space left", so the error comes from
    // writing, not opening. In the second case the redirection replaces the pipe RunTool reads,
    // while standard error is still collected.
    for (const char* args : {"simulate --fast --count 100 --out /dev/full",
                             "simulate --fast --count 100 >/dev/full"}) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(Lines(run.err).size(), 1u) << args << ": " << run.err;
        EXPECT_EQ(run.err.rfind("orvane-tool simulate: cannot write ", 0), 0u) << run.err;
    }
}

}  // namespace
