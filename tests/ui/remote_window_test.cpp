// Remote streams in the windows, offscreen, through a real broker: the Remote Stream dialog's
// list of robots filled live as publishers come and go, and what it gives and remembers; a
// dashboard on COM1 shared through File > Share Stream... and a second one watching it through
// CommPort > Remote Stream... paint the same picture, and the remote one turns stale while the
// broker is away and live again when it is back. With ORVANE_SHOTS=FOLDER the pictures are
// kept there: remote-side-by-side.png, remote-stale.png, remote-dialog-1x.png (or -2x at
// QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm/remote_publisher.h"
#include "settings/preferences.h"
#include "tests/support/mqtt_broker.h"
#include "tests/ui/ui_test_support.h"
#include "tools/simulate_stream.h"
#include "ui/link_health_window.h"
#include "ui/remote_stream_dialog.h"
#include "ui/share_stream_dialog.h"

namespace {

constexpr int kWaitMs = 15000;

MqttClientOptions ClientOf(const TestBroker& broker) {
    MqttClientOptions client;
    std::string error;
    EXPECT_TRUE(ParseBrokerUrl(broker.url(), client.broker, error)) << error;
    return client;
}

// A publisher under `name` whose status the broker keeps.
std::unique_ptr<RemotePublisher> Publisher(const TestBroker& broker, const std::string& name) {
    auto publisher = std::make_unique<RemotePublisher>();
    PublisherOptions options;
    options.client = ClientOf(broker);
    options.name = name;
    std::string error;
    EXPECT_TRUE(publisher->Start(std::move(options), error)) << error;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return publisher->stats().connection.state == MqttState::kConnected; }, kWaitMs));
    return publisher;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps `image` as FOLDER/name when ORVANE_SHOTS names a folder.
void KeepShot(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("ORVANE_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    EXPECT_TRUE(image.save(QString::fromStdString(std::string(folder) + "/" + name))) << name;
}

// Two windows' pictures side by side on the dashboard's black.
QImage SideBySide(const QImage& left, const QImage& right) {
    constexpr int kGap = 16;
    QImage both(left.width() + kGap + right.width(), std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    both.setDevicePixelRatio(left.devicePixelRatio());
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawImage(QPoint(0, 0), left);
    painter.drawImage(QPointF(left.width() / left.devicePixelRatio() + kGap / 2.0, 0), right);
    return both;
}

QImage Shot(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(RemoteStreamDialog, ListsTheBrokersRobotsLiveAndGivesAndRemembersTheChosenOne) {
    TestBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const auto online = Publisher(broker, "1234");
    Publisher(broker, "254")->Stop();  // gone: its status says "offline"

    RemoteStreamDialog dialog(MqttClientOptions{}, broker.url(), "", nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    using Names = std::vector<std::string>;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.ListedNames() == Names{"1234", "254 (offline)"};
        },
        kWaitMs))
        << ::testing::PrintToString(dialog.ListedNames());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog.listState()->text().startsWith(QStringLiteral("2 robot")); }, kWaitMs))
        << dialog.listState()->text().toStdString();

    // Robots come and go while it is open.
    const auto late = Publisher(broker, "pit-3");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.ListedNames() == Names{"1234", "254 (offline)", "pit-3"};
        },
        kWaitMs))
        << ::testing::PrintToString(dialog.ListedNames());
    online->Stop();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.ListedNames() == Names{"1234 (offline)", "254 (offline)", "pit-3"};
        },
        kWaitMs))
        << ::testing::PrintToString(dialog.ListedNames());
    const double scale = dialog.devicePixelRatioF();
    KeepShot(Shot(&dialog), scale > 1.5 ? "remote-dialog-2x.png" : "remote-dialog-1x.png");

    // A click takes the robot's name.
    dialog.nameList()->setCurrentRow(2);
    EXPECT_EQ(dialog.nameField()->text().toStdString(), "pit-3");
    // The password goes with a user name, and is used but never remembered.
    const std::string url = "mqtt://viewer@127.0.0.1:" + std::to_string(broker.port());
    dialog.urlField()->setText(QString::fromStdString(url));
    dialog.passwordField()->setText(QStringLiteral("hunter2-not-kept"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.options().name, "pit-3");
    EXPECT_EQ(dialog.options().client.broker.port, broker.port());
    EXPECT_EQ(dialog.options().client.broker.user, "viewer");
    EXPECT_EQ(dialog.options().client.password.text(), "hunter2-not-kept");
    std::string remembered;
    remembered = TextPreference("RemoteBroker").value_or("(none)");
    EXPECT_EQ(remembered, url);
    remembered = TextPreference("RemoteName").value_or("(none)");
    EXPECT_EQ(remembered, "pit-3");
    EXPECT_EQ(ReadFile(PreferencesPath().toStdString()).find("hunter2"), std::string::npos);
    late->Stop();
}

TEST(RemoteStreamDialog, ABrokerThatIsNotThereSaysSoAndAWrongNameIsNotTaken) {
    ScriptedBoxes boxes;
    const int nobody = FreeLocalPort();
    RemoteStreamDialog dialog(MqttClientOptions{}, "mqtt://127.0.0.1:" + std::to_string(nobody), "",
                              nullptr);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.listState()->text() == QStringLiteral("reconnecting: connection refused");
        },
        kWaitMs))
        << dialog.listState()->text().toStdString();
    EXPECT_TRUE(dialog.ListedNames().empty());

    dialog.urlField()->setText(QStringLiteral("mqtt://pit:secret@127.0.0.1/1234"));
    dialog.accept();
    dialog.nameField()->setText(QStringLiteral("no/such name"));
    dialog.urlField()->setText(QStringLiteral("mqtt://127.0.0.1"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    const std::vector<std::string> shown = CaptionedTexts(boxes);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("a password does not go in the URL"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("type its name"), std::string::npos) << shown[1];
}

class RemoteDashboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start()) << broker.Log();
        portDash.window.Start();
        ASSERT_EQ(portDash.session.openPort(), 1);
        StartupOverrides noPort;
        noPort.openPort = false;
        remoteDash.window.SetStartupOverrides(noPort);
        remoteDash.window.Start();
        ASSERT_EQ(remoteDash.session.openPort(), 0);
    }
    void TearDown() override {
        remoteDash.window.DoExit();
        portDash.window.DoExit();
    }

    static QAction* Item(DashboardWindow& window, const char* name) { return window.action(name); }
    // Writes `frames` frames to COM1 and waits until the port dashboard has them.
    void Send(int frames) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < frames; ++i) m_stream.Next(bytes);
        const int before = portDash.session.link().Stat(kStatRxOk);
        ASSERT_TRUE(WriteToCom1(bytes));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return portDash.session.link().Stat(kStatRxOk) >= before + frames; }, kWaitMs));
    }

    TestBroker broker;
    TestDashboard portDash;
    TestDashboard remoteDash;

  private:
    FrameStream m_stream{StreamOptions{}};
};

TEST_F(RemoteDashboardTest, ThePortDashboardSharedAndTheRemoteOnePaintTheSamePicture) {
    // File > Share Stream... on the port's dashboard.
    {
        DialogScript share(&portDash.window, [&](QDialog* d) {
            auto* dialog = static_cast<ShareStreamDialog*>(d);
            dialog->urlField()->setText(QString::fromStdString(broker.url()));
            dialog->nameField()->setText(QStringLiteral("1234"));
            dialog->accept();
        });
        Item(portDash.window, "shareStream")->trigger();
        EXPECT_EQ(share.seen(), 1);
    }
    ASSERT_TRUE(portDash.session.sharing());
    EXPECT_EQ(Item(portDash.window, "shareStream")->text().toStdString(), "Stop S&haring");
    EXPECT_TRUE(portDash.window.action("shareStream")->isChecked());

    // CommPort > Remote Stream... on the other, the robot picked from the list.
    {
        DialogScript watch(&remoteDash.window, [&](QDialog* d) {
            auto* dialog = static_cast<RemoteStreamDialog*>(d);
            dialog->urlField()->setText(QString::fromStdString(broker.url()));
            dialog->nameField()->clear();
            // As typed: the list follows the URL.
            Q_EMIT dialog->urlField()->textEdited(dialog->urlField()->text());
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->nameList()->count() == 1; }, kWaitMs));
            dialog->nameList()->setCurrentRow(0);
            dialog->accept();
        });
        Item(remoteDash.window, "remoteStream")->trigger();
        EXPECT_EQ(watch.seen(), 1);
    }
    ASSERT_TRUE(remoteDash.session.watchingRemote());
    EXPECT_EQ(remoteDash.session.remote().name(), "1234");
    for (const char* port : {"comm1", "comm2", "comm3", "comm4"})
        EXPECT_FALSE(remoteDash.window.action(port)->isChecked()) << port;
    EXPECT_TRUE(remoteDash.window.action("remoteStream")->isChecked());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return remoteDash.session.remote().status().state.rfind("no data", 0) == 0 &&
                   portDash.session.statusText().find("sharing as 1234") != std::string::npos;
        },
        kWaitMs))
        << remoteDash.session.statusText() << " / " << portDash.session.statusText();

    Send(300);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return remoteDash.session.link().Stat(kStatRxOk) ==
                   portDash.session.link().Stat(kStatRxOk);
        },
        kWaitMs));
    // Both windows paint what they have: the same lamps and read-outs, pixel for pixel.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Shot(portDash.window.picture()) == Shot(remoteDash.window.picture()) &&
                   !remoteDash.session.IsStale(remoteDash.session.Now());
        },
        kWaitMs));
    const std::string status = remoteDash.session.statusText();
    EXPECT_EQ(status.rfind("remote 1234 @ 127.0.0.1:" + std::to_string(broker.port()) +
                               " \u00b7 receiving \u00b7 ",
                           0),
              0u)
        << status;
    KeepShot(SideBySide(Shot(&portDash.window), Shot(&remoteDash.window)),
             "remote-side-by-side.png");

    // Link Health shows the remote stream's own figures.
    remoteDash.window.OnLinkHealth();
    LinkHealthWindow* health = remoteDash.window.linkHealth();
    ASSERT_NE(health, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return health->remoteFigures()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(health->remoteFigures()->text().contains(QStringLiteral("Gaps: 0 (0 lost)")))
        << health->remoteFigures()->text().toStdString();
    EXPECT_TRUE(health->remoteFigures()->text().contains(QStringLiteral("Malformed: 0")));
    health->close();

    // The broker goes away: the port's dashboard goes on, the remote one turns stale.
    broker.Stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Send(2);
            return remoteDash.session.IsStale(remoteDash.session.Now()) &&
                   remoteDash.session.statusText().find("reconnecting: ") != std::string::npos;
        },
        kWaitMs))
        << remoteDash.session.statusText();
    EXPECT_FALSE(portDash.session.IsStale(portDash.session.Now()));
    EXPECT_NE(portDash.session.statusText().find(" \u00b7 sharing: reconnecting"),
              std::string::npos)
        << portDash.session.statusText();
    // A grab paints as the window would now: the stale look is decided at each paint.
    KeepShot(SideBySide(Shot(&portDash.window), Shot(&remoteDash.window)), "remote-stale.png");

    // Back: live again with the next packets.
    ASSERT_TRUE(broker.Start()) << broker.Log();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Send(2);
            return !remoteDash.session.IsStale(remoteDash.session.Now());
        },
        3 * kWaitMs))
        << remoteDash.session.statusText();

    // Stop Sharing.
    Item(portDash.window, "shareStream")->trigger();
    EXPECT_FALSE(portDash.session.sharing());
    EXPECT_EQ(Item(portDash.window, "shareStream")->text().toStdString(), "S&hare Stream...");
    EXPECT_FALSE(portDash.window.action("shareStream")->isChecked());
}

TEST_F(RemoteDashboardTest, ShareStreamOffersTheBrokerWatchedAndARefusalKeepsWhatWasTyped) {
    std::string error;
    PublisherOptions shared;
    shared.client = ClientOf(broker);
    shared.name = "1234";
    ASSERT_TRUE(portDash.session.StartSharing(shared, error)) << error;
    {
        DialogScript watch(&remoteDash.window, [&](QDialog* d) {
            auto* dialog = static_cast<RemoteStreamDialog*>(d);
            dialog->urlField()->setText(QString::fromStdString(broker.url()));
            dialog->nameField()->setText(QStringLiteral("1234"));
            dialog->accept();
        });
        Item(remoteDash.window, "remoteStream")->trigger();
    }
    ASSERT_TRUE(remoteDash.session.watchingRemote());

    // Shared back as itself on its own broker: refused, and the dialog stays as it was typed.
    ScriptedBoxes boxes;
    QString offered;
    std::vector<std::string> kept;
    {
        DialogScript share(&remoteDash.window, [&](QDialog* d) {
            auto* dialog = static_cast<ShareStreamDialog*>(d);
            offered = dialog->urlField()->text();
            dialog->nameField()->setText(QStringLiteral("1234"));
            dialog->accept();
            EXPECT_TRUE(dialog->isVisible());
            kept = {dialog->urlField()->text().toStdString(),
                    dialog->nameField()->text().toStdString()};
            dialog->nameField()->setText(QStringLiteral("pit-copy"));
            dialog->accept();
            EXPECT_FALSE(dialog->isVisible());
            if (dialog->isVisible()) dialog->reject();
        });
        Item(remoteDash.window, "shareStream")->trigger();
        EXPECT_EQ(share.seen(), 1);
    }
    EXPECT_EQ(offered.toStdString(), broker.url());
    EXPECT_EQ(kept, (std::vector<std::string>{broker.url(), "1234"}));
    const std::vector<std::string> shown = CaptionedTexts(boxes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Orvane|Cannot share the stream: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("back to itself"), std::string::npos) << shown[0];
    ASSERT_TRUE(remoteDash.session.sharing());
    EXPECT_EQ(remoteDash.session.share().requestedName(), "pit-copy");
    remoteDash.session.StopSharing();
    portDash.session.StopSharing();
}

}  // namespace
