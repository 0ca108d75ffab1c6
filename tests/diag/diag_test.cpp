#include "base/diag.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/diag_doubles.h"

namespace {

class DiagTest : public ::testing::Test {
  protected:
    void SetUp() override { g_assertsDisabled.store(0); }
    void TearDown() override { g_assertsDisabled.store(0); }
    TraceCapture trace;
    ScriptedBoxes boxes;
};

TEST_F(DiagTest, TraceWritesTheFormattedTextAsItIs) {
    Trace("RxProcessError %d\n", 8);
    Trace("%s", "no line end");
    // Width, padding and case follow printf: 0xA gives 0A, 7 is filled up to four places on the
    // right, and 0xBEEF becomes 0000beef. The text joins the one before it, as Trace adds no line
    // end.
    Trace("%c%02X%-4d|%08lx\n", 'k', 0xA, 7, 0xBEEFUL);
    EXPECT_EQ(trace.Text(),
              "RxProcessError 8\nno line end"
              "k0A7   |0000beef\n");
}

TEST_F(DiagTest, TraceCutsAtItsBuffer) {
    const std::string longText(700, 'x');
    Trace("%s", longText.c_str());
    // 511 characters and the terminating zero fill a buffer of 512; the other 189 are dropped.
    EXPECT_EQ(trace.Text(), std::string(511, 'x'));
}

// What reaches standard error while `write` runs.
std::string StandardErrorOf(const std::function<void()>& write) {
    char path[] = "/tmp/orvane_diag_XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0) return "(no temporary file)";
    // Keeps the real standard error under another number, so that it can be put back after the
    // call.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    write();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    char buf[64] = {};
    // Standard error shares its file position with this descriptor, and after the write that
    // position is at the end. pread starts at 0 regardless, where a plain read would find nothing.
    const ssize_t n = ::pread(file, buf, sizeof buf - 1, 0);
    ::close(file);
    ::unlink(path);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(DiagTest, TraceIsQuietByDefaultAndGoesToStandardErrorWhenAskedFor) {
    // Takes out the fixture's capture, which would otherwise receive the text and hide where it
    // goes by default.
    SetTraceWriter(nullptr);
    EXPECT_EQ(StandardErrorOf([] { Trace("nobody sees %d\n", 41); }), "");
    SetTraceWriter(&TraceToStderr);
    EXPECT_EQ(StandardErrorOf([] { Trace("to stderr %d\n", 42); }), "to stderr 42\n");
    SetTraceWriter(nullptr);
}

TEST_F(DiagTest, FailedAssertionTracesThenAsksAndOkBreaks) {
    EXPECT_EQ(AssertFailed("link/rx_framer.cpp", 17, "\"n < NLEDS\" is false"), 1);
    EXPECT_EQ(trace.Text(), "\nASSERTION FAILED link/rx_framer.cpp,17:\n\"n < NLEDS\" is false\n");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "\nWarning: assertion failed link/rx_framer.cpp,17:\n\"n < NLEDS\" is false\n\n"
              "Select OK to BREAK, Cancel to disable further asserts.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
    EXPECT_EQ(boxes.Shown()[0].acceptText, "OK");
    EXPECT_EQ(boxes.Shown()[0].rejectText, "Cancel");
    EXPECT_EQ(g_assertsDisabled.load(), 0);
}

TEST_F(DiagTest, CancelSilencesEveryLaterAssertion) {
    boxes.SetDefaultAnswer(BoxAnswer::kReject);
    EXPECT_EQ(AssertFailed("a.cpp", 1, "first"), 0);
    EXPECT_EQ(g_assertsDisabled.load(), 1);
    boxes.SetDefaultAnswer(BoxAnswer::kAccept);
    trace.Clear();
    EXPECT_EQ(AssertFailed("b.cpp", 2, "second"), 0);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(trace.Text(), "\nASSERTION FAILED b.cpp,2:\nsecond\n");
}

void LogLine(char (&line)[512], const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLine(char (&line)[512], const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatLogLine(line, format, args);
    va_end(args);
}

TEST_F(DiagTest, EachTraceIsOneWriteSoThreadsNeverMixTheirLines) {
    Trace("RxProcessError %d\n", 8);
    char line[512];
    LogLine(line, "opened COM%d", 1);
    AssertFailed("link/rx_framer.cpp", 17, "\"n < NLEDS\" is false");
    EXPECT_EQ(trace.Writes(),
              (std::vector<std::string>{
                  "RxProcessError 8\n", "opened COM1\n",
                  "\nASSERTION FAILED link/rx_framer.cpp,17:\n\"n < NLEDS\" is false\n"}));

    // Two threads tracing at once through standard error: every line arrives whole.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    SetTraceWriter(&TraceToStderr);
    std::string received;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, n);
    });
    const auto write = [](char c) {
        for (int i = 0; i < 300; ++i) Trace("%s\n", std::string(200 + i, c).c_str());
    };
    std::thread a(write, 'a');
    std::thread b(write, 'b');
    a.join();
    b.join();
    SetTraceWriter(nullptr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    reader.join();
    ::close(ends[0]);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < received.size(); ++lines) {
        const std::size_t end = received.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string got = received.substr(at, end - at);
        ASSERT_EQ(got, std::string(got.size(), got[0])) << "line " << lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 600u);
}

TEST_F(DiagTest, AssertionBoxThatCannotAppearCountsAsOk) {
    // Without a presenter a box answers 0, which is neither OK nor Cancel. Only Cancel silences
    // assertions, so this one asks for a break and the flag stays clear.
    SetBoxPresenter(nullptr);
    EXPECT_EQ(AssertFailed("c.cpp", 3, "x"), 1);
    EXPECT_EQ(g_assertsDisabled.load(), 0);
}

TEST_F(DiagTest, AssertionTextsAreCutAtTheirBuffer) {
    const std::string longPath(300, 'p');
    AssertFailed(longPath.c_str(), 9, "t");
    // The header is cut to 255 characters; the condition text follows it whole.
    EXPECT_EQ(trace.Text(), ("\nASSERTION FAILED " + longPath).substr(0, 255) + "t\n");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The box text is built in one buffer, unlike the trace: the long path fills it, and the
    // condition and the hint about the buttons are lost.
    EXPECT_EQ(boxes.Shown()[0].text, ("\nWarning: assertion failed " + longPath).substr(0, 255));
}

TEST_F(DiagTest, CheckEvaluatesOnceAndGoesOn) {
    SetBoxPresenter(nullptr);  // answers 0: the check asks for a break, which without a
                               // debugger attached does nothing
    int evaluations = 0;
    bool after = false;
    // The first evaluation gives 1, so the check fails. A macro that used the expression twice
    // would leave 2 behind.
    ORV_ASSERT(++evaluations == 2);
    after = true;
    EXPECT_EQ(evaluations, 1);
    EXPECT_TRUE(after);
    EXPECT_NE(trace.Text().find("\"++evaluations == 2\" is false\n"), std::string::npos);
    // Just the end of the path is compared, as its front depends on how the build names its
    // sources.
    EXPECT_NE(trace.Text().find("diag_test.cpp,"), std::string::npos);

    trace.Clear();
    ORV_ASSERT(evaluations == 1);
    EXPECT_EQ(trace.Text(), "");
}

TEST_F(DiagTest, BoxesGoToThePresenterAndFailToAppearWithoutOne) {
    Box box;
    box.caption = "Orvane";
    box.text = "Save 3 labels?";
    boxes.SetDefaultAnswer(BoxAnswer::kReject);
    EXPECT_EQ(ShowBox(box), BoxAnswer::kReject);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Save 3 labels?");
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
    SetBoxPresenter(nullptr);
    EXPECT_EQ(ShowBox(box), BoxAnswer::kNone);
}

TEST_F(DiagTest, ErrorTextsAddTheSystemsWordsOrTheNumber) {
    EXPECT_EQ(WithErrorText("Failed to open COM3", ENOENT),
              std::string("Failed to open COM3 -\n\n") + std::strerror(ENOENT) + ".");
    for (int error : {9999, -7}) {
        EXPECT_EQ(WithErrorText("Failed to write x.cfg", error),
                  "Failed to write x.cfg -\n\nError " + std::to_string(error) + ".");
    }
}

}  // namespace
