// The robots' profiles: a profile read back as it was written, read as a settings file by the
// dashboard's own loader, a settings file read as a profile, the store's commands and which
// profile a robot gets by its team number or remote name.
#include "robots/robot_profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "alarms/default_rules.h"
#include "robots/profile_store.h"
#include "robots/team_watch.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_fakes.h"

namespace {

RobotProfile FullProfile() {
    RobotProfile p;
    p.teams = {1234, 56};
    p.remotes = {"pit-1", "1234"};
    p.labels[0] = "Tether";
    p.labels[5] = "  blanks at both ends  ";
    p.labels[6] = "\"quoted\"";
    p.labels[44] = "Wheel ; not a comment";
    p.skipFrames = 0;
    p.port = 2;
    p.plots = {"signals=40,32,0;window=60;layout=stacked;y=auto;lanes=40:0:255",
               "signals=44;window=10;layout=shared;y=0:255"};
    p.ownRules = true;
    p.rules = DefaultAlarmRules();
    p.rules[0].message = "Low: \"change\" it\nsoon";
    AlarmRule display;  // an id that is also a settings section's name
    display.id = "Display";
    display.quantity = AlarmQuantity::kTeam;
    display.condition = AlarmCondition::kNotEqual;
    display.threshold = 1234;
    p.rules.push_back(display);
    p.remoteBroker = "mqtt://mentor@field.local:1884";
    p.remoteName = "1234";
    p.shareBroker = "mqtts://broker.example";
    p.shareName = "pit-1";
    p.caFile = "/etc/orvane/ca.pem";
    return p;
}

TEST(RobotProfile, ReadsBackAsItWasWritten) {
    TempDir dir;
    const std::string path = dir.File("two.ini");
    for (const RobotProfile& written : {FullProfile(), RobotProfile()}) {
        std::string reason;
        ASSERT_TRUE(WriteRobotProfile(path, written, &reason)) << reason;
        RobotProfile read;
        read.skipFrames = 3;  // everything is replaced, not merged
        std::string problems;
        ASSERT_TRUE(ReadRobotProfile(path, read, &problems));
        EXPECT_EQ(problems, "");
        EXPECT_EQ(read, written);
    }
    // Nothing is left beside it.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"two.ini"});
}

TEST(RobotProfile, IsASettingsFileAndASettingsFileIsAProfile) {
    TempDir dir;
    const std::string path = dir.File("robot.ini");
    ASSERT_TRUE(WriteRobotProfile(path, FullProfile()));
    FakeTarget session;
    ASSERT_TRUE(LoadSettings(session, path.c_str()));
    EXPECT_EQ(session.labels[LabelKey(0)], "Tether");
    EXPECT_EQ(session.labels[LabelKey(5)], "  blanks at both ends  ");
    EXPECT_EQ(session.labels[LabelKey(6)], "\"quoted\"");
    EXPECT_EQ(session.labels[LabelKey(44)], "Wheel ; not a comment");
    EXPECT_EQ(session.skipFrames, 0);
    EXPECT_EQ(session.openPortCalls, std::vector<int>{2});

    // A settings file the dashboard saved: its labels, rate and port, the default rules.
    FakeTarget saved;
    saved.SetLabelText(3, "Arm Up");
    saved.skipFrames = 8;
    saved.port = 3;
    const std::string cfg = dir.File("orvane.cfg");
    ASSERT_TRUE(SaveSettings(saved, cfg.c_str()));
    RobotProfile profile;
    ASSERT_TRUE(ReadRobotProfile(cfg, profile));
    EXPECT_EQ(profile.labels[3], "Arm Up");
    EXPECT_EQ(profile.port, 3);
    EXPECT_FALSE(profile.ownRules);
    EXPECT_EQ(profile.Rules(), DefaultAlarmRules());

    // And what is no settings file is no profile either.
    const std::string other = dir.File("notes.ini");
    WriteFileText(other, "[Something]\nelse=1\n");
    EXPECT_FALSE(ReadRobotProfile(other, profile));
    EXPECT_EQ(errno, EINVAL);
}

TEST(RobotProfile, ARuleThatDoesNotReadIsToldWithItsLineAndTheRestIsRead) {
    TempDir dir;
    const std::string path = dir.File("r.ini");
    WriteFileText(path,
                  "[Display]\nSkipFrames=0\n"
                  "[Alarm slow]\nvalue = frames per second\ncondition = below\nthreshold = 60\n"
                  "[Alarm bad]\nvalue = battery\ncondition = sideways\n");
    RobotProfile profile;
    std::string problems;
    ASSERT_TRUE(ReadRobotProfile(path, profile, &problems));
    EXPECT_TRUE(profile.ownRules);
    ASSERT_EQ(profile.rules.size(), 1u);
    EXPECT_EQ(profile.rules[0].id, "slow");
    EXPECT_EQ(problems,
              "Line 9: 'sideways' is no condition (below, above, equal, not equal, turns on, turns "
              "off, changes, no packet)\nLine 7: rule [bad] has no condition; it was not loaded");
}

TEST(ProfileStore, NewDuplicateRenameDeleteAndExport) {
    TempDir dir;
    const ProfileStore store(dir.File("profiles"));
    EXPECT_TRUE(store.Names().empty());
    ASSERT_TRUE(store.Create("Team 1234"));
    EXPECT_FALSE(store.Create("Team 1234"));
    EXPECT_EQ(errno, EEXIST);
    RobotProfile p = FullProfile();
    ASSERT_TRUE(store.Write("Team 1234", p));
    ASSERT_TRUE(store.Duplicate("Team 1234", "second"));
    ASSERT_TRUE(store.Rename("second", "practice-bot"));
    EXPECT_FALSE(store.Rename("practice-bot", "Team 1234"));  // taken
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"Team 1234", "practice-bot"}));
    RobotProfile copy;
    ASSERT_TRUE(store.Read("practice-bot", copy));
    EXPECT_EQ(copy, p);

    const std::string exported = dir.File("exported.cfg");
    ASSERT_TRUE(store.ExportSettings("practice-bot", exported));
    const std::string text = ReadFileText(exported);
    EXPECT_EQ(text.find("[Alarm"), std::string::npos);
    EXPECT_EQ(text.find("[Profile]"), std::string::npos);
    FakeTarget session;
    ASSERT_TRUE(LoadSettings(session, exported.c_str()));
    EXPECT_EQ(session.labels[LabelKey(0)], "Tether");

    ASSERT_TRUE(store.Remove("Team 1234"));
    EXPECT_EQ(store.Names(), std::vector<std::string>{"practice-bot"});
    EXPECT_FALSE(store.Remove("Team 1234"));
    EXPECT_EQ(errno, ENOENT);

    for (const std::string& bad : std::vector<std::string>{
             "", ".hidden", "../up", "a/b", " lead", "trail ", "tab\there", std::string(65, 'x')}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidProfileName(bad));
        EXPECT_FALSE(store.Create(bad));
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_TRUE(IsValidProfileName(std::string(64, 'x')));
}

TEST(ProfileChoice, ByTheTeamSeenElseByTheRemoteName) {
    std::vector<NamedProfile> profiles(3);
    profiles[0].name = "a";
    profiles[0].profile.teams = {1234};
    profiles[1].name = "b";
    profiles[1].profile.teams = {56, 1234};
    profiles[1].profile.remotes = {"pit-1"};
    profiles[2].name = "c";
    profiles[2].profile.remotes = {"pit-1", "1234", "field-3"};
    struct Case {
        int team;
        std::string remote;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {1234, "", "a"},                         // the first by name that holds the team
        {56, "field-3", "b"},                    // the team wins over the name
        {-1, "pit-1", "b"},                      // no team yet: by the name
        {77, "field-3", "c"},                    // a team of no profile: by the name
        {77, "", ""},                            // nothing matches: the settings file as before
        {-1, "", ""},         {0, "1234", "c"},  // a name that reads as a number is a name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseProfile(profiles, c.team, c.remote), c.chosen) << c.team << " " << c.remote;
    }
    // The overview's rules follow the same choice.
    profiles[1].profile.ownRules = true;
    profiles[1].profile.rules = {DefaultAlarmRules()[2]};
    const RobotBoard::RuleChooser rules = ProfileRules(profiles);
    EXPECT_EQ(rules("pit-1", 56), profiles[1].profile.rules);
    EXPECT_EQ(rules("x", 1234), DefaultAlarmRules());  // "a" has the default rules
    EXPECT_EQ(rules("x", -1), DefaultAlarmRules());
}

}  // namespace

namespace {

TEST(TeamWatch, ARobotChangesOnceItsTeamHolds) {
    TeamWatch watch;
    const auto run = [&](int team, int packets) {
        int changes = 0;
        for (int i = 0; i < packets; ++i) changes += watch.Note(team);
        return changes;
    };
    EXPECT_EQ(run(1234, TeamWatch::kSteadyPackets - 1), 0);
    EXPECT_EQ(watch.team(), -1);
    EXPECT_EQ(run(1234, 1), 1);  // the first robot
    EXPECT_EQ(run(1234, 500), 0);
    // A neighbour's packets now and then change nothing.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(run(56, 3) + run(1234, 1), 0);
    EXPECT_EQ(run(56, TeamWatch::kSteadyPackets), 1);
    EXPECT_EQ(watch.team(), 56);
    watch.Reset();
    EXPECT_EQ(run(56, TeamWatch::kSteadyPackets), 1);
}

TEST(ProfileFollow, AppliesTheFirstRobotsProfileAndOffersAnotherRobotsOnce) {
    std::vector<NamedProfile> profiles(2);
    profiles[0].name = "big";
    profiles[0].profile.teams = {1234};
    profiles[1].name = "small";
    profiles[1].profile.teams = {56};
    profiles[1].profile.remotes = {"pit-2"};
    using Kind = ProfileFollow::Kind;
    enum class Answer { kNone, kAccept, kDecline };
    struct Case {
        int team;            // -1: a remote stream opened under `remote`
        std::string remote;  // the remote stream's name; "" for a port
        bool modified;       // labels edited and not saved
        ProfileFollow::Step step;
        Answer answer;
        const char* what;
    };
    const std::vector<Case> cases = {
        {77, "", false, {}, Answer::kNone, "no profile: the start-up settings stay"},
        {1234, "", false, {Kind::kApply, "big", 1234}, Answer::kNone, "the first robot's"},
        {56, "", false, {Kind::kOffer, "small", 56}, Answer::kDecline, "another robot: offered"},
        {56, "", false, {}, Answer::kNone, "declined: not asked again for the same team"},
        {1234, "", false, {}, Answer::kNone, "back to the robot whose profile is in force"},
        {56, "", false, {Kind::kOffer, "small", 56}, Answer::kAccept, "changed again: asked"},
        {77, "", false, {Kind::kOffer, "", 77}, Answer::kAccept, "no profile: offered to leave"},
        {-1, "pit-2", true, {Kind::kOffer, "small", -1}, Answer::kDecline, "edited: asked"},
        {-1, "pit-2", false, {}, Answer::kNone, "the declined name again"},
        {-1, "pit-9", false, {}, Answer::kNone, "a name of no profile"},
        {1234, "pit-9", true, {Kind::kOffer, "big", 1234}, Answer::kAccept, "edited labels"},
        {56, "pit-2", false, {Kind::kOffer, "small", 56}, Answer::kNone, "a profile in force"},
    };
    ProfileFollow follow;
    for (const Case& c : cases) {
        const ProfileFollow::Step step =
            c.team < 0 ? follow.RemoteOpened(profiles, c.remote, c.modified)
                       : follow.RobotSeen(profiles, c.team, c.remote, c.modified);
        EXPECT_EQ(step, c.step) << c.what;
        if (c.step.kind == Kind::kApply || c.answer == Answer::kAccept)
            follow.Applied(step.profile);
        if (c.answer == Answer::kDecline) follow.Declined(step, c.remote);
    }
    EXPECT_EQ(follow.inUse(), "big");

    // A dashboard that starts on a remote stream takes the profile of its name at once.
    ProfileFollow remote;
    EXPECT_EQ(remote.RemoteOpened(profiles, "pit-2", false),
              (ProfileFollow::Step{Kind::kApply, "small", -1}));
}

}  // namespace
