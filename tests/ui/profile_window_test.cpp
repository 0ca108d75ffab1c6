// The robot's profile in the main window: the first robot on COM1 takes its profile's labels,
// display rate and plots; another robot on the same port is offered its own in a question that
// leaves the stream running, and the answer is kept until the robot changes again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <limits>

#include "base/version.h"
#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "session/robots_model.h"
#include "settings/preferences.h"
#include "settings/settings_file.h"
#include "tests/support/diag_doubles.h"
#include "tests/ui/ui_test_support.h"
#include "ui/plot_windows.h"

namespace {

constexpr int kWaitMs = 10000;

class ProfileWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RobotProfile big;
        big.teams = {1234};
        big.labels[0] = "Big tether";
        big.skipFrames = 0;
        big.plots = {"signals=40,32;window=30;layout=stacked;y=auto"};
        ASSERT_TRUE(store.Write("big", big));
        RobotProfile small;
        small.teams = {56};
        small.labels[0] = "Small tether";
        ASSERT_TRUE(store.Write("small", small));

        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        dash->session.SetStaleAfterNs(std::numeric_limits<int64_t>::max());
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        ASSERT_TRUE(dash->session.OpenPort(1, LinkSession::Failures::kReport));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
        std::filesystem::remove_all(store.folder());
        // The plots a profile opened would open again at the next start.
        SetTextPreference(PlotWindows::kPreference, "");
    }
    LinkSession& session() const { return dash->session; }
    std::string Label0() const { return session().labels().text(0); }

    // A robot of `team` on COM1, long enough to count as the robot on the stream; each packet
    // differs from the one before it, as a live robot's do.
    void Robot(int team) {
        std::vector<uint8_t> frames;
        for (int i = 0; i < 2 * TeamWatch::kSteadyPackets; ++i) {
            TestFrame f;
            f.analog = static_cast<uint8_t>(i);
            std::vector<uint8_t> p = TestPacket(f, m_sequence++);
            p[kTeamLow] = team & 0xFF;
            p[kTeamHigh] = static_cast<uint8_t>(team >> 8);
            SealPacket(p.data());
            frames.insert(frames.end(), {0xFF, 0xFF});
            frames.insert(frames.end(), p.begin(), p.end());
        }
        EXPECT_TRUE(WriteToCom1(frames));
    }
    bool RobotIs(int team) const {
        return QTest::qWaitFor([&] { return session().robotTeam() == team; }, kWaitMs);
    }
    QMessageBox* Offer() const {
        if (!QTest::qWaitFor([&] { return dlg->profileOffer() != nullptr; }, kWaitMs))
            return nullptr;
        return dlg->profileOffer();
    }
    // Answers the question with the button of `text` and waits for it to go.
    bool Answer(QMessageBox* box, const QString& text) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) button->click();
        }
        return QTest::qWaitFor([&] { return dlg->profileOffer() == nullptr; }, kWaitMs);
    }

    const ProfileStore store;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(ProfileWindowTest, TheRobotsProfileAppliesAndAnotherRobotIsOfferedItsOwn) {
    // The first robot takes its profile at once: labels, display rate, plots, title.
    Robot(1234);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->profileInUse() == "big"; }, kWaitMs));
    EXPECT_EQ(Label0(), "Big tether");
    EXPECT_FALSE(session().labels().modified());
    EXPECT_EQ(session().displayRate(), DisplayRate::FortyPerSecond());
    ASSERT_EQ(dlg->plots().windows().size(), 1u);
    EXPECT_EQ(dlg->plots().windows()[0]->choices().signalIds, (std::vector<int>{40, 32}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dlg->windowTitle().endsWith(QString::fromUtf8(" · profile big")); }, kWaitMs))
        << dlg->windowTitle().toStdString();

    // Another robot on the port: asked, and meanwhile its packets are shown under the labels
    // of the first.
    Robot(56);
    QMessageBox* box = Offer();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(),
              "Team 56 is now on the stream. Switch to its profile 'small'?");
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dlg->picture()->readoutText(kReadoutTeam) == QLatin1String("56"); }, kWaitMs));
    EXPECT_EQ(Label0(), "Big tether");
    ASSERT_TRUE(Answer(box, "&Keep the Labels"));
    EXPECT_EQ(Label0(), "Big tether");
    EXPECT_EQ(dlg->profileInUse(), "big");

    // The same robot again (its port reopened) is not asked about again; the first robot back
    // has its profile in force already.
    session().ClosePort();
    ASSERT_TRUE(session().OpenPort(1, LinkSession::Failures::kReport));
    Robot(56);
    Robot(1234);
    ASSERT_TRUE(RobotIs(1234));
    EXPECT_EQ(dlg->profileOffer(), nullptr);

    // Changed again, with a label edited: the question says the edit would go.
    session().labels().SetModified(true);
    session().labels().SetText(1, "Edited");
    Robot(56);
    box = Offer();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(),
              "Team 56 is now on the stream. Switch to its profile 'small'?\n\n"
              "The labels were edited and not saved: switching loses the edits.");
    ASSERT_TRUE(Answer(box, "&Switch Profile"));
    EXPECT_EQ(dlg->profileInUse(), "small");
    EXPECT_EQ(Label0(), "Small tether");
    EXPECT_EQ(session().labels().text(1), kDefaultLabels[1]);
    EXPECT_FALSE(session().labels().modified());

    // A robot of no profile: offered to go back to the start-up settings (here the defaults).
    Robot(77);
    box = Offer();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(),
              "Team 77 is now on the stream. It has no profile. Leave the profile 'small' for the "
              "start-up settings?");
    ASSERT_TRUE(Answer(box, "&Leave Profile"));
    EXPECT_EQ(dlg->profileInUse(), "");
    EXPECT_EQ(Label0(), kDefaultLabels[0]);
}

TEST_F(ProfileWindowTest, WithoutAProfileForTheRobotTheStartUpSettingsStay) {
    // No orvane.cfg here: the defaults.
    Robot(77);
    ASSERT_TRUE(RobotIs(77));
    EXPECT_EQ(dlg->profileInUse(), "");
    EXPECT_EQ(dlg->profileOffer(), nullptr);
    for (int label = 0; label < kLabelCount; ++label)
        EXPECT_EQ(session().labels().text(label), kDefaultLabels[label]);
    EXPECT_EQ(session().displayRate(), DisplayRate::FivePerSecond());
    EXPECT_TRUE(dlg->plots().windows().empty());
    const QString title = QString::fromUtf8(kVersionTitle) + " — COM1 · team 77";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->windowTitle() == title; }, kWaitMs))
        << dlg->windowTitle().toStdString();
}

// Settings loaded by hand take the place of the profile's: the title drops it, and the next
// robot on the stream takes its own profile as if none had been in force, unasked.
TEST_F(ProfileWindowTest, SettingsLoadedByHandEndTheProfile) {
    const std::string settings = store.folder() + "/by-hand.cfg";
    ASSERT_TRUE(SaveSettings(session(), settings.c_str()));
    ScriptedFileDialogs files;
    dlg->SetFileDialogRunner(&files);
    ScriptedBoxes boxes(BoxAnswer::kAccept);  // Restore Defaults asks first: renamed labels

    const struct {
        const char* command;
        bool chooses;
    } cases[] = {{"loadSettings", true}, {"restoreDefaults", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        session().ClosePort();
        ASSERT_TRUE(session().OpenPort(1, LinkSession::Failures::kReport));
        Robot(1234);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dlg->profileInUse() == "big" || dlg->profileOffer() != nullptr; },
            kWaitMs));
        // After the other robot's profile, the question: switch back.
        if (QMessageBox* box = dlg->profileOffer()) {
            ASSERT_TRUE(Answer(box, "&Switch Profile"));
        }
        ASSERT_EQ(dlg->profileInUse(), "big");
        ASSERT_TRUE(RobotIs(1234));

        if (c.chooses) files.answers.push_back({true, settings});
        dlg->action(c.command)->trigger();
        EXPECT_EQ(Label0(), kDefaultLabels[0]);
        EXPECT_EQ(dlg->profileInUse(), "");
        const QString title = QString::fromUtf8(kVersionTitle) + " — COM1 · team 1234";
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->windowTitle() == title; }, kWaitMs))
            << dlg->windowTitle().toStdString();

        Robot(56);
        ASSERT_TRUE(RobotIs(56));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->profileInUse() == "small"; }, kWaitMs));
        EXPECT_EQ(dlg->profileOffer(), nullptr);
        EXPECT_EQ(Label0(), "Small tether");
    }
}

}  // namespace
