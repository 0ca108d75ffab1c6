// File > Profiles...: new, duplicate, rename, delete and export as a settings file, with the
// name prompts, boxes and file dialog scripted; and the teams and remote names a profile is
// chosen for, kept in its file.
#include "ui/profiles_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <deque>

#include "settings/settings_file.h"
#include "tests/settings/settings_fakes.h"
#include "tests/ui/ui_test_support.h"

namespace {

std::vector<std::string> Listed(const ProfilesDialog& dialog) {
    std::vector<std::string> names;
    for (int i = 0; i < dialog.list()->count(); ++i)
        names.push_back(dialog.list()->item(i)->text().toStdString());
    return names;
}

TEST(ProfilesDialog, MakesCopiesRenamesDeletesAndExportsProfiles) {
    TempDir dir;
    const ProfileStore store(dir.File("profiles"));
    ProfilesDialog dialog(store);
    std::deque<QString> names;
    std::vector<QString> failures;
    std::vector<QString> questions;
    ScriptedFileDialogs files;
    dialog.SetNameAsker([&](const QString&, const QString&, QString& name) {
        if (names.empty()) return false;
        name = names.front();
        names.pop_front();
        return true;
    });
    dialog.SetFailureShower([&](const QString& text) { failures.push_back(text); });
    dialog.SetConfirmer([&](const QString& question) {
        questions.push_back(question);
        return true;
    });
    dialog.SetFileDialogRunner(&files);
    EXPECT_TRUE(Listed(dialog).empty());

    names = {"../team", "Team 1234"};  // a name that is refused is asked again
    dialog.OnNew();
    EXPECT_EQ(Listed(dialog), std::vector<std::string>{"Team 1234"});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].toStdString(),
              "A profile's name is 1 to 64 letters, digits, blanks, '.', '_' and '-', and does not "
              "start with a '.'.");

    dialog.teamsField()->setText("1234, 56");
    emit dialog.teamsField()->editingFinished();
    dialog.remotesField()->setText("pit-1");
    emit dialog.remotesField()->editingFinished();
    RobotProfile profile;
    ASSERT_TRUE(store.Read("Team 1234", profile));
    EXPECT_EQ(profile.teams, (std::vector<int>{1234, 56}));
    EXPECT_EQ(profile.remotes, std::vector<std::string>{"pit-1"});
    dialog.teamsField()->setText("twelve");
    emit dialog.teamsField()->editingFinished();
    EXPECT_EQ(failures.back().toStdString(),
              "The teams are numbers from 0 to 4095, with commas between them.");
    EXPECT_EQ(dialog.teamsField()->text().toStdString(), "1234, 56");

    names = {"Team 1234"};  // taken
    dialog.OnDuplicate();
    EXPECT_EQ(failures.back().toStdString(), "Cannot make the profile Team 1234: File exists.");
    names = {"spare"};
    dialog.OnDuplicate();
    EXPECT_EQ(dialog.current(), "spare");
    names = {"practice"};
    dialog.OnRename();
    EXPECT_EQ(Listed(dialog), (std::vector<std::string>{"Team 1234", "practice"}));
    ASSERT_TRUE(store.Read("practice", profile));
    EXPECT_EQ(profile.teams, (std::vector<int>{1234, 56}));

    const std::string exported = dir.File("practice.cfg");
    files.answers.push_back({true, exported});
    dialog.OnExport();
    ASSERT_EQ(files.initialPaths, std::vector<std::string>{"practice.cfg"});
    FakeTarget session;
    EXPECT_TRUE(LoadSettings(session, exported.c_str()));

    dialog.OnDelete();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].toStdString(), "Delete the profile practice?");
    EXPECT_EQ(Listed(dialog), std::vector<std::string>{"Team 1234"});
    EXPECT_EQ(store.Names(), std::vector<std::string>{"Team 1234"});
}

}  // namespace
