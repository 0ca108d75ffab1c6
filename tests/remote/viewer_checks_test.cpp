// What a viewer checks of the publishers it hears, without a broker: whose session it follows
// when a publisher starts again or two share a name, which time stamps it keeps, and which
// robots its list keeps when a broker holds more statuses than it lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/remote_checks.h"
#include "comm/remote_directory.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1'000 * kMs;

TEST(PublisherSessions, ARestartIsFollowedAndTwoAtOnceAreAClashWhereTheOlderWins) {
    struct Message {
        uint64_t session;
        int64_t atMs;
        bool followed;
    };
    struct Case {
        const char* what;
        std::vector<Message> messages;
        bool clashAtEnd;
        uint64_t clashes;
    };
    const Case cases[] = {
        {"a restart", {{5, 0, true}, {5, 25, true}, {8, 100, true}, {8, 125, true}}, false, 0},
        {"a second publisher",
         {{5, 0, true}, {8, 10, true}, {5, 25, true}, {8, 35, false}, {5, 50, true}},
         true,
         1},
        {"the first of two goes quiet",
         {{5, 0, true}, {8, 10, true}, {5, 25, true}, {8, 35, false}, {8, 3100, true}},
         false,
         1},
        {"the second of two goes quiet",
         {{5, 0, true}, {8, 10, true}, {5, 25, true}, {5, 3100, true}},
         false,
         1},
        {"an older one joins a younger",
         {{8, 0, true}, {5, 10, true}, {8, 25, false}, {5, 35, true}, {8, 50, false}},
         true,
         1},
        {"messages that name no session", {{0, 0, true}, {5, 10, true}, {0, 20, true}}, false, 0},
    };
    for (const Case& c : cases) {
        PublisherSessions sessions;
        for (const Message& m : c.messages) {
            EXPECT_EQ(sessions.Note(m.session, m.atMs * kMs), m.followed)
                << c.what << " at " << m.atMs << " ms";
        }
        EXPECT_EQ(sessions.clash(c.messages.back().atMs * kMs), c.clashAtEnd) << c.what;
        EXPECT_EQ(sessions.clashes(), c.clashes) << c.what;
    }
}

TEST(StampCheck, KeepsWhatAClockOrAReplayCanMakeAndGivesTheRestTheirArrival) {
    const int64_t now = 1'750'000'000 * kSecond;      // the receiver's clock, 2025
    const int64_t capture = 1'700'000'000 * kSecond;  // a capture of 2023, replayed
    struct Step {
        int64_t stamp;
        int64_t afterMs;  // since the step before (the receiver's clocks)
        int64_t expected;
        bool replaced;
    };
    const Step steps[] = {
        {capture, 0, capture, false},
        {capture + 25 * kMs, 25, capture + 25 * kMs, false},
        {capture + int64_t{100} * 365 * 86400 * kSecond, 25, capture + 50 * kMs, true},
        {capture + 75 * kMs, 25, capture + 75 * kMs, false},
        {-5, 25, capture + 100 * kMs, true},
        {INT64_MAX, 25, capture + 125 * kMs, true},
        // Ten minutes of capture in a second: a replay at 600 times its pace.
        {capture + 600 * kSecond, 1000, capture + 600 * kSecond, false},
        {capture + 600 * kSecond + 3 * 3600 * kSecond, 1000, capture + 601 * kSecond, true},
        // A clock stepped back a little is kept; a stamp far before the last is not.
        {capture + 571 * kSecond, 0, capture + 571 * kSecond, false},
        {capture + 400 * kSecond, 0, capture + 571 * kSecond, true},
    };
    StampCheck check;
    int64_t realNs = now;
    int64_t monoNs = 5 * kSecond;
    for (const Step& s : steps) {
        realNs += s.afterMs * kMs;
        monoNs += s.afterMs * kMs;
        bool replaced = !s.replaced;
        EXPECT_EQ(check.Check(s.stamp, realNs, monoNs, replaced), s.expected) << s.stamp;
        EXPECT_EQ(replaced, s.replaced) << s.stamp;
    }
    // A session's first stamp from the future has nothing of the stream's to go by.
    check.Reset();
    bool replaced = false;
    EXPECT_EQ(check.Check(realNs + 2 * 86400 * kSecond, realNs, monoNs, replaced), realNs);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(check.Check(realNs + 25 * kMs, realNs + 25 * kMs, monoNs + 25 * kMs, replaced),
              realNs + 25 * kMs);
    EXPECT_FALSE(replaced);
}

std::string Listed(const RemoteNameList& list, const std::string& name) {
    for (const RemoteName& n : list.names()) {
        if (n.name == name) return n.online ? "online" : "offline";
    }
    return "missing";
}

TEST(RemoteNameList, KeepsTheMostRecentlyActiveAndTheTypedNameAndSaysWhenItIsCut) {
    RemoteNameList list;
    list.Keep("typed");
    for (std::size_t i = 0; i < RemoteNameList::kMaxNames + 500; ++i) {
        list.Note("stale-" + std::to_string(i), StatusKind::kOnline, false);
    }
    EXPECT_EQ(list.names().size(), RemoteNameList::kMaxNames);
    EXPECT_TRUE(list.cut());
    // A robot whose publisher runs now, behind a broker full of retained statuses.
    EXPECT_TRUE(list.Note("1234", StatusKind::kOnline, true));
    EXPECT_EQ(Listed(list, "1234"), "online");
    EXPECT_EQ(list.names().size(), RemoteNameList::kMaxNames);
    // The typed name is listed even from a retained status, and stays through a flood of
    // live ones; the flood pushes out the least recently active.
    EXPECT_TRUE(list.Note("typed", StatusKind::kOffline, false));
    for (std::size_t i = 0; i < RemoteNameList::kMaxNames; ++i) {
        list.Note("spoof-" + std::to_string(i), StatusKind::kOnline, true);
    }
    EXPECT_EQ(Listed(list, "typed"), "offline");
    EXPECT_EQ(Listed(list, "1234"), "missing");
    EXPECT_EQ(Listed(list, "stale-0"), "missing");
    EXPECT_EQ(list.names().size(), RemoteNameList::kMaxNames);
    // Its next status brings it back.
    EXPECT_TRUE(list.Note("1234", StatusKind::kOnline, true));
    EXPECT_EQ(Listed(list, "1234"), "online");
    EXPECT_TRUE(list.Note("1234", StatusKind::kCleared, true));
    EXPECT_EQ(Listed(list, "1234"), "missing");

    list.Clear();
    EXPECT_FALSE(list.cut());
    EXPECT_TRUE(list.names().empty());
    EXPECT_TRUE(list.Note("typed", StatusKind::kOnline, false));
    EXPECT_FALSE(list.Note("typed", StatusKind::kMalformed, true));
    EXPECT_EQ(Listed(list, "typed"), "online");
}

}  // namespace
