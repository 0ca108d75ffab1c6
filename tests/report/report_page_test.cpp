// The report as a reader gets it: Debian's Chromium, headless, opens the page and prints it to
// PDF. The page asks for nothing outside itself, the browser reports no error, and what it
// shows and prints holds the lowest battery, the silence and the alarms with their times.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "tests/support/test_captures.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `command` through the shell with standard error in `err`; the exit status.
int Shell(const std::string& command, const std::string& err) {
    const int raw = std::system((command + " 2>'" + err + "'").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class ReportPage : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = TestTempFolder();
        StreamOptions options;
        options.drop = 0.01;
        options.batterySag = true;
        options.batteryFrom = 12.0;
        options.batteryTo = 10.2;
        options.batteryOverSeconds = 20;
        const std::string capture = m_folder + "/match.pcap";
        ASSERT_TRUE(WriteTestCapture(capture, SimulatedReads(options, 30, {{8, 3}})));
        const std::string rules = m_folder + "/rules.ini";
        std::string reason;
        ASSERT_EQ(SaveAlarmRules(rules, DefaultAlarmRules(), reason), 0) << reason;
        m_page = m_folder + "/match.html";
        ASSERT_EQ(std::system(("'" ORVANE_TOOL "' report --rules '" + rules + "' -o '" + m_page +
                               "' '" + capture + "' >/dev/null")
                                  .c_str()),
                  0);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Chromium with a profile of its own, no session bus, no display and no home of the
    // user's, so nothing of the desktop it runs on is touched; the sandbox cannot start as
    // root, so only then it is left out.
    std::string Browser(const std::string& what) const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: HOME='" +
               m_folder + "' timeout 120 '" ORVANE_CHROMIUM "' --headless --disable-gpu " +
               (::geteuid() == 0 ? "--no-sandbox " : "") +
               "--no-first-run --disable-background-networking --disable-component-update "
               "--disable-sync --enable-logging=stderr --v=0 --user-data-dir='" +
               m_folder + "/profile' " + what + " 'file://" + m_page + "'";
    }

    std::string m_folder;
    std::string m_page;
};

// What a browser would have to fetch, or run, is not in the page at all.
TEST_F(ReportPage, AsksForNothingOutsideItself) {
    const std::string html = ReadAll(m_page);
    for (const char* outside : {"<script", "http:", "https:", "url(", "@import", "<link", "src="}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
}

TEST_F(ReportPage, ChromiumShowsAndPrintsTheFigures) {
    const std::string dom = m_folder + "/dom.html";
    const std::string err = m_folder + "/chromium.err";
    ASSERT_EQ(Shell(Browser("--dump-dom") + " >'" + dom + "'", err), 0) << ReadAll(err);
    // No page error, no refused or failed load.
    const std::string log = ReadAll(err);
    for (const char* fault : {"CONSOLE", "Uncaught", "net::ERR", "Refused", "Failed to load"}) {
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << " in\n" << log;
    }
    const std::string shown = ReadAll(dom);
    for (const char* text : {"<h1>Match report</h1>", "data-figure=\"battery-min\"", ">10.2 V</td>",
                             ">Battery low</td>", ">Battery critical</td>", ">Link lost</td>",
                             "No packet for 2 s", "<svg viewBox"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text;
    }

    const std::string pdf = m_folder + "/match.pdf";
    ASSERT_EQ(Shell(Browser("--no-pdf-header-footer --print-to-pdf='" + pdf + "'"), err), 0)
        << ReadAll(err);
    ASSERT_EQ(ReadAll(pdf).rfind("%PDF-", 0), 0u);
    // The printed pages read as the page does: the silence (3 s of it, from 00:07.9) and the
    // battery, and nothing cut off at the first page's edge.
    const std::string text = m_folder + "/match.txt";
    ASSERT_EQ(Shell("'" ORVANE_PDFTOTEXT "' -layout '" + pdf + "' '" + text + "'", err), 0)
        << ReadAll(err);
    const std::string printed = ReadAll(text);
    for (const char* words : {"Match report", "Longest silence", "from 00:07.9", "Lowest", "10.2 V",
                              "Battery critical", "Signals", "Port 1 Wheel"}) {
        EXPECT_NE(printed.find(words), std::string::npos) << words << " in\n" << printed;
    }
}

}  // namespace
