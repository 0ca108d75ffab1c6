// The list behind File > Recent Recordings: newest first, a reopened file moved to the top,
// at most ten, a gone file taken off; its preference text reads back every path exactly, a
// hand-edited one reads without duplicates or extras; the menu's numbered texts.
#include "settings/recent_recordings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/settings/settings_fakes.h"

namespace {

using Paths = std::vector<std::string>;

// "+p" adds p, "-p" removes it.
struct ListCase {
    // Shown with every failed check, since all cases run inside one test.
    const char* name;
    Paths steps;
    Paths expected;  // newest first
};

// Both ends are included: Numbered(1, 2, "+/r/") gives "+/r/1.pcap" and "+/r/2.pcap". The prefix
// carries the step's sign as well as the folder.
Paths Numbered(int from, int to, const char* prefix) {
    Paths paths;
    for (int n = from; n <= to; ++n) paths.push_back(prefix + std::to_string(n) + ".pcap");
    return paths;
}

TEST(RecentRecordings, AddMoveCapAndRemove) {
    Paths eleven = Numbered(1, 11, "+/r/");
    // Ten entries fill the list, with 1 as the oldest. Adding 1 again must move it up without
    // counting as an eleventh, so 2 stays as the last entry.
    Paths tenThenFirst = Numbered(1, 10, "+/r/");
    tenThenFirst.push_back("+/r/1.pcap");
    const ListCase cases[] = {
        {"newest first",
         {"+/r/a.pcap", "+/r/b.pcap", "+/r/c.pcap"},
         {"/r/c.pcap", "/r/b.pcap", "/r/a.pcap"}},
        {"a reopened file moves to the top",
         {"+/r/a.pcap", "+/r/b.pcap", "+/r/c.pcap", "+/r/a.pcap"},
         {"/r/a.pcap", "/r/c.pcap", "/r/b.pcap"}},
        {"the eleventh pushes the oldest out",
         eleven,
         {"/r/11.pcap", "/r/10.pcap", "/r/9.pcap", "/r/8.pcap", "/r/7.pcap", "/r/6.pcap",
          "/r/5.pcap", "/r/4.pcap", "/r/3.pcap", "/r/2.pcap"}},
        {"reopening one of ten loses none",
         tenThenFirst,
         {"/r/1.pcap", "/r/10.pcap", "/r/9.pcap", "/r/8.pcap", "/r/7.pcap", "/r/6.pcap",
          "/r/5.pcap", "/r/4.pcap", "/r/3.pcap", "/r/2.pcap"}},
        {"a gone file is taken off",
         {"+/r/a.pcap", "+/r/b.pcap", "-/r/a.pcap", "-/r/x.pcap"},
         {"/r/b.pcap"}},
        {"paths stay as given",
         {"+match.pcap", "+./match.pcap", "+/r//match.pcap"},
         {"/r//match.pcap", "./match.pcap", "match.pcap"}},
        {"an empty path is not listed", {"+"}, {}},
    };
    for (const ListCase& c : cases) {
        RecentRecordings list;
        for (const std::string& step : c.steps) {
            const std::string path = step.substr(1);
            if (step[0] == '+') {
                list.Add(path);
                // Adding an empty path does nothing, so only a path with text is expected to be
                // listed afterwards.
                EXPECT_EQ(list.Contains(path), !path.empty()) << c.name;
            } else {
                // Asked before the removal, because Remove must report whether the path was there.
                // "-/r/x.pcap" was never added, so false is expected for it.
                const bool listed = list.Contains(path);
                EXPECT_EQ(list.Remove(path), listed) << c.name;
                EXPECT_FALSE(list.Contains(path)) << c.name;
            }
        }
        EXPECT_EQ(list.paths(), c.expected) << c.name;
    }
}

TEST(RecentRecordings, EveryPathReadsBackFromItsPreferenceText) {
    // The paths hold what could clash with the stored form: the separator, the escape character,
    // also as the very last one, both line breaks and letters outside ASCII.
    const Paths paths = {"/r/plain.pcap", "/r/a|b.pcap", "C:\\logs\\m.pcap", "/r/line\nbreak.pcap",
                         "/r/cr\r.pcap",  "/r/ü ß.pcap", "/r/trailing\\"};
    RecentRecordings list;
    // Each added path goes to the top, so adding them from last to first leaves the list in the
    // order of paths.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) list.Add(*it);
    ASSERT_EQ(list.paths(), paths);
    const std::string text = list.Format();
    // The text has to fit on one line, so breaks inside a path must be stored in escaped form.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(RecentRecordings::Parse(text).paths(), paths);
    // The form itself, as registry.reg shows it.
    RecentRecordings two;
    two.Add("/r/a|x.pcap");
    two.Add("/r/b.pcap");
    EXPECT_EQ(two.Format(), "/r/b.pcap|/r/a\\|x.pcap");
}

TEST(RecentRecordings, AHandEditedTextReadsWithoutDuplicatesEmptiesOrExtras) {
    const struct {
        const char* text;
        Paths expected;
    } cases[] = {
        {"", {}},
        {"|/r/a.pcap||/r/b.pcap|/r/a.pcap|", {"/r/a.pcap", "/r/b.pcap"}},
        {"1|2|3|4|5|6|7|8|9|10|11|12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"a\\qb|/r/c.pcap", {"/r/c.pcap"}},  // an escape never written: a damaged entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentRecordings::Parse(c.text).paths(), c.expected) << c.text;
}

// The index counts from 0 and the text from 1. The ampersand marks the key that picks the entry,
// so the tenth reads "1&0" and uses 0. An ampersand in a file name is doubled to show as itself,
// and the folder is left out.
TEST(RecentRecordings, MenuTextsNumberTheEntriesAndShowTheFileName) {
    const struct {
        std::size_t index;
        const char* path;
        const char* text;
    } cases[] = {
        {0, "/home/op/recordings/orvane-2026-12-24-131500.pcap",
         "&1 orvane-2026-12-24-131500.pcap"},
        {8, "/r/COM1-2026-12-24-131500.pcap", "&9 COM1-2026-12-24-131500.pcap"},
        {9, "/r/fast & loose.pcap", "1&0 fast && loose.pcap"},
        {2, "relative.pcap", "&3 relative.pcap"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentRecordings::MenuText(c.index, c.path), c.text);
}

TEST(RecentRecordings, ADamagedEntryOfTheOldTextCostsOnlyItself) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"raw line break", "/a.pcap|/b\nc.pcap|/d.pcap"},
        {"unknown escape", "/a.pcap|/b\\q.pcap|/d.pcap"},
        {"backslash at the end", "/a.pcap|/d.pcap|/b\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecentRecordings::Parse(c.text).paths(),
                  (std::vector<std::string>{"/a.pcap", "/d.pcap"}))
            << c.what;
    }
}

}  // namespace
