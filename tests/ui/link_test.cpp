// The dashboard's watch over its link, over real pseudo-terminals: values drawn stale after a
// second without packets and live again on the next one, a device that goes and comes back
// reopened without the user, the Choose Device dialog against a fake device enumeration, and
// the link health window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/port_advice.h"
#include "link/dash_packet.h"
#include "link/packet_map.h"
#include "platform/port_names.h"
#include "platform/qt/bitmaps.h"
#include "platform/raw_termios.h"
#include "tests/ui/ui_test_support.h"
#include "ui/choose_device_window.h"
#include "ui/dashboard_window.h"
#include "ui/link_health_window.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int kLed = 2;  // "Valid Rx", lit by status bit 2

// A pseudo-terminal of the test's own: the far end of a device the dashboard opens.
class TestPty {
  public:
    TestPty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) != 0) return;
        m_path = name;
        // Held open, raw, so bytes written before the dashboard opens the device wait for it
        // as they were sent.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave >= 0) SetRawLine(m_slave, B19200);
    }
    ~TestPty() {  // the device goes away: a hang-up for whoever has it open
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    const std::string& path() const { return m_path; }
    bool Write(const std::vector<uint8_t>& bytes) {
        return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// The serial devices a test says are present; a write to its eventfd is a hot-plug notice.
struct FakeDevices {
    FakeDevices() : eventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~FakeDevices() { ::close(eventFd); }
    void Plug(const SerialDeviceInfo& device) {
        present.push_back(device);
        const uint64_t one = 1;
        (void)!::write(eventFd, &one, sizeof one);
    }
    std::vector<SerialDeviceInfo> present;
    const int eventFd;
};

class FakeSource : public SerialDeviceSource {
  public:
    explicit FakeSource(FakeDevices& devices) : m_devices(devices) {}
    std::vector<SerialDeviceInfo> List() override { return m_devices.present; }
    int EventFd() override { return m_devices.eventFd; }
    bool TakeEvents() override {
        uint64_t count = 0;
        return ::read(m_devices.eventFd, &count, sizeof count) == sizeof count;
    }
    bool Announces(const std::string&) override { return false; }

  private:
    FakeDevices& m_devices;
};

double ProcessCpuSeconds() {
    struct timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dash = std::make_unique<TestDashboard>();
        dlg = &dash->window;
        session().SetDeviceSourceFactory([this] { return std::make_unique<FakeSource>(devices); });
        dlg->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override {
        if (dlg->isVisible()) dlg->DoExit();
        dash.reset();
        tcflush(TestCom1().masterFd, TCIOFLUSH);
    }
    LinkSession& session() const { return dash->session; }

    // `count` frames, sync marker and packet, with status bits `status` (no two 0xFF in a row
    // inside a packet, which would read as a marker).
    std::vector<uint8_t> Frames(int count, uint8_t status = 0x7F, bool goodCrc = true) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            uint8_t p[kPacketSize] = {};
            p[kStatusBits] = status;
            p[kSequence] = m_sequence++;
            p[0] = 42;
            SealPacket(p);
            if (!goodCrc) p[kCrcLow] ^= 0x01;
            bytes.insert(bytes.end(), {0xFF, 0xFF});
            bytes.insert(bytes.end(), p, p + kPacketSize);
        }
        return bytes;
    }

    QRgb LampOnScreen(int n) const {
        const QImage shot = dlg->screen()->grabWindow(dlg->winId()).toImage();
        const QPoint lamp = dlg->picture()->lampRect(n).topLeft() + QPoint(7, 7);
        return shot.pixel(dlg->picture()->mapTo(dlg, lamp)) & 0xFFFFFF;
    }
    static QRgb LitColour(int n) {
        static const int ids[kLedColorCount] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED,
                                                IDB_LED_YELLOW};
        QImage lamp;
        LoadImageResource(ids[LedColors[n][1]], lamp);
        return lamp.pixel(7, 7) & 0xFFFFFF;
    }
    // Lit and live: the lamp's own colour.
    bool LampLive(int n) const { return LampOnScreen(n) == LitColour(n); }
    // Lit and stale: no channel above half of its live value, and not black.
    bool LampDimmed(int n) const {
        const QRgb shown = LampOnScreen(n);
        const QRgb live = LitColour(n);
        return shown != 0 && qRed(shown) * 2 <= qRed(live) && qGreen(shown) * 2 <= qGreen(live) &&
               qBlue(shown) * 2 <= qBlue(live);
    }
    // The brightest ink of the first read-out on screen (its digits on the panel's black).
    QColor ReadoutColour() const {
        const QImage shot = dlg->screen()->grabWindow(dlg->winId()).toImage();
        const QRect field =
            dlg->picture()->readoutRect(0).translated(dlg->picture()->mapTo(dlg, QPoint(0, 0)));
        QRgb brightest = 0;
        for (int y = field.top(); y <= field.bottom(); ++y) {
            for (int x = field.left(); x <= field.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
                if (qGray(pixel) > qGray(brightest)) brightest = pixel;
            }
        }
        return QColor(brightest);
    }
    std::string StatusLine() const { return dlg->statusLine()->line().toStdString(); }
    bool StatusSays(const std::string& piece) const {
        return StatusLine().find(piece) != std::string::npos;
    }
    // The status line and the counters, for failure messages.
    std::string Status() const {
        char stats[1024];
        session().link().FormatStatsText(stats);
        return StatusLine() + "\n" + stats;
    }

    // Writes a frame with `write` whenever the lamp is not yet seen live with the status line
    // saying `says` (and `alsoSays`): so the lamp is looked at soon after a frame came,
    // however slow the screen grabs are.
    bool LiveWhileStreaming(const std::function<bool()>& write, const std::string& says,
                            const std::string& alsoSays = "") {
        return QTest::qWaitFor(
            [&] {
                if (LampLive(kLed) && StatusSays(says) && StatusSays(alsoSays)) return true;
                write();
                return false;
            },
            kWaitMs);
    }

    ScriptedBoxes boxes{BoxAnswer::kAccept};
    FakeDevices devices;
    std::unique_ptr<TestDashboard> dash;
    DashboardWindow* dlg = nullptr;
    uint8_t m_sequence = 0;
};

TEST_F(LinkTest, ValuesTurnStaleAfterASecondWithoutPacketsAndLiveOnTheNextOne) {
    QElapsedTimer quiet;  // since the last frame written
    const auto com1 = [&] {
        quiet.start();
        return WriteToCom1(Frames(1));
    };
    ASSERT_TRUE(LiveWhileStreaming(com1, "receiving")) << Status();
    EXPECT_EQ(ReadoutColour(), QColor(255, 255, 255));

    // Nothing more arrives: the values stay, drawn as not live, a second after the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LampDimmed(kLed); }, kWaitMs))
        << std::hex << LampOnScreen(kLed);
    EXPECT_GE(quiet.elapsed(), 1000);
    EXPECT_EQ(ReadoutColour(), QColor(128, 128, 128));
    EXPECT_EQ(StatusLine().rfind("COM1 \u2192 /dev/pts/", 0), 0u) << Status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusSays("open, no data for"); }, kWaitMs))
        << Status();
    EXPECT_EQ(dlg->picture()->readoutText(0).toStdString(), "42");

    // The next packet makes them live at once.
    ASSERT_TRUE(com1());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session().IsStale(session().Now()); }, kWaitMs))
        << Status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadoutColour() == QColor(255, 255, 255); }, kWaitMs));
    EXPECT_TRUE(LiveWhileStreaming(com1, "receiving")) << Status();
}

TEST_F(LinkTest, ADeviceThatGoesAndComesBackIsReopenedWithoutTheUser) {
    auto device = std::make_unique<TestPty>();
    ASSERT_TRUE(WritePortLink(2, device->path()));
    ASSERT_TRUE(session().OpenPort(2, LinkSession::Failures::kReport));
    ASSERT_TRUE(LiveWhileStreaming([&] { return device->Write(Frames(1)); }, "receiving"))
        << Status();

    device.reset();  // unplugged, and its link removed, as the simulator does when it ends
    ::unlink((PortLinkFolder() + "/COM2").c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusSays("device lost, reconnecting"); }, kWaitMs))
        << Status();
    EXPECT_EQ(StatusLine().rfind("COM2 ", 0), 0u) << Status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LampDimmed(kLed); }, kWaitMs));
    EXPECT_TRUE(dlg->action("comm2")->isChecked());
    EXPECT_EQ(session().markedPort(), 2);

    // Waiting for the device costs next to nothing (no busy loop), and COM2 without its link
    // (/dev/ttyS1) is another device, not the one that went away.
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(2000);
    const double share = (ProcessCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    EXPECT_LT(share, 0.05);
    EXPECT_TRUE(StatusSays("device lost, reconnecting")) << Status();
    EXPECT_TRUE(dlg->action("comm2")->isChecked());

    // Plugged back behind a new device path: the link is resolved afresh.
    TestPty back;
    ASSERT_TRUE(WritePortLink(2, back.path()));
    const int accepted = session().link().Stat(kStatRxOk);
    EXPECT_TRUE(
        LiveWhileStreaming([&] { return back.Write(Frames(1)); }, "receiving \u00b7", back.path()))
        << Status();
    EXPECT_GT(session().link().Stat(kStatRxOk), accepted);
    EXPECT_EQ(session().openPort(), 2);
    EXPECT_TRUE(dlg->action("comm2")->isChecked());
    EXPECT_TRUE(boxes.Texts().empty());
}

std::vector<std::string> Rows(QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

std::string LinkTarget(int n) {
    const std::string link = PortLinkFolder() + "/COM" + std::to_string(n);
    char target[4096];
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : "";
}

TEST_F(LinkTest, ChooseDeviceListsTheDevicesFollowsHotPlugAndLinksADeviceOnceItOpened) {
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    devices.present = {{byId, "/dev/ttyUSB0", "FTDI", "FT232R_USB_UART", "A1"},
                       {"/dev/ttyS0", "/dev/ttyS0", "", "", ""}};
    TestPty other;
    std::vector<std::string> listed, replugged;
    {
        DialogScript script(dlg, [&](QDialog* shown) {
            auto* choose = dynamic_cast<ChooseDeviceWindow*>(shown);
            ASSERT_NE(choose, nullptr);
            listed = Rows(choose->deviceList());
            devices.Plug({"/dev/ttyACM0", "/dev/ttyACM0", "Arduino", "Uno", "85"});
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return choose->deviceList()->count() == 3; }, kWaitMs));
            replugged = Rows(choose->deviceList());
            choose->portBox()->setValue(3);
            // A path typed is the choice: the list's row no longer looks chosen.
            choose->otherPath()->clear();
            QTest::keyClicks(choose->otherPath(), QString::fromStdString(other.path()));
            EXPECT_EQ(choose->deviceList()->currentRow(), -1);
            EXPECT_NE(choose->otherPath()->placeholderText(), QString("Other path..."));
            choose->accept();
        });
        dlg->action("chooseDevice")->trigger();
        ASSERT_EQ(script.seen(), 1);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{byId + "  (FTDI, FT232R USB UART, serial A1)",
                                                "/dev/ttyS0"}));
    ASSERT_EQ(replugged.size(), 3u);
    EXPECT_EQ(replugged[2], "/dev/ttyACM0  (Arduino, Uno, serial 85)");
    EXPECT_EQ(LinkTarget(3), other.path());
    EXPECT_EQ(session().openPort(), 3);
    EXPECT_TRUE(dlg->action("comm3")->isChecked());
    EXPECT_TRUE(boxes.Texts().empty());

    // A listed device is tried by its stable by-id path (absent here, so its open fails): the
    // port that works stays open, and its link COM3 as it was.
    {
        DialogScript script(dlg, [&](QDialog* shown) {
            auto* choose = dynamic_cast<ChooseDeviceWindow*>(shown);
            ASSERT_NE(choose, nullptr);
            choose->deviceList()->setCurrentRow(0);
            choose->portBox()->setValue(3);
            choose->accept();
        });
        dlg->action("chooseDevice")->trigger();
    }
    EXPECT_EQ(LinkTarget(3), other.path());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Failed to open COM3 -\n\nCould not open " + byId +
                                    ": No such file or directory.\n" +
                                    PortOpenAdvice(ENOENT, byId));
    EXPECT_EQ(session().openPort(), 3);
    EXPECT_EQ(session().devicePath(), other.path());
    EXPECT_TRUE(dlg->action("comm3")->isChecked());
    EXPECT_TRUE(StatusSays("COM3 \u2192 " + other.path() + " \u00b7 ")) << Status();
}

TEST_F(LinkTest, ChooseDeviceOpensOnTheDeviceTheComPortLeadsToAndOkAtOnceChangesNothing) {
    // COM1 is the test's pty, listed here by a link to it as udev's by-id links are.
    const std::string com1 = ptsname(TestCom1().masterFd);
    const std::string byId = TestCom1().configHome + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    ASSERT_EQ(::symlink(com1.c_str(), byId.c_str()), 0);
    devices.present = {{"/dev/ttyS0", "/dev/ttyS0", "", "", ""},
                       {byId, com1, "FTDI", "FT232R_USB_UART", "A1"}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return session().openPort() == 1; }, kWaitMs));
    const int events = session().log().rowCount();
    struct Opened {
        int row;
        QString other;
        int port;
    };
    const auto chooseAtOnce = [&] {
        Opened opened{};
        DialogScript script(dlg, [&](QDialog* shown) {
            auto* choose = dynamic_cast<ChooseDeviceWindow*>(shown);
            ASSERT_NE(choose, nullptr);
            opened = {choose->deviceList()->currentRow(), choose->otherPath()->text(),
                      choose->portBox()->value()};
            QTest::keyClick(choose, Qt::Key_Return);
        });
        dlg->action("chooseDevice")->trigger();
        EXPECT_EQ(script.seen(), 1);
        return opened;
    };
    const Opened listed = chooseAtOnce();
    EXPECT_EQ(listed.row, 1);
    EXPECT_EQ(listed.other, "");
    EXPECT_EQ(listed.port, 1);
    // Not listed (a pseudo-terminal): its path is the choice offered.
    devices.present.pop_back();
    const Opened typed = chooseAtOnce();
    EXPECT_EQ(typed.row, -1);
    EXPECT_EQ(typed.other.toStdString(), com1);
    // Neither Enter touched the port that works: no close, no open, its link as it was.
    EXPECT_EQ(session().log().rowCount(), events);
    EXPECT_EQ(session().openPort(), 1);
    EXPECT_EQ(session().devicePath(), com1);
    EXPECT_TRUE(boxes.Texts().empty());
    ::unlink(byId.c_str());
}

TEST_F(LinkTest, LinkHealthShowsTheCountersAndTheLinksEventsAndResetsThem) {
    dlg->action("linkHealth")->trigger();
    LinkHealthWindow* health = dlg->linkHealth();
    ASSERT_NE(health, nullptr);
    EXPECT_TRUE(health->isVisible());
    EXPECT_EQ(health->windowTitle(), QString("Orvane Link Health"));
    // Link events only, each with its local time: the port opened at start.
    ASSERT_GE(session().log().rowCount(), 1);
    EXPECT_EQ(health->logView()->model()->index(0, 0).data().toString().mid(14).toStdString(),
              "opened COM1 (" + std::string(ptsname(TestCom1().masterFd)) + ") at 19200 8N1");
    EXPECT_FALSE(health->counterValue(kStatBadCk)->toolTip().isEmpty());

    health->levelBox()->setCurrentIndex(1);
    emit health->levelBox()->activated(1);
    EXPECT_EQ(session().link().verbosity(), 1);
    ASSERT_TRUE(WriteToCom1(Frames(1, 0x7F, false)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return health->counterValue(kStatBadCk)->text() == "1"; }, kWaitMs))
        << Status();
    int badCrcRow = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < session().log().rowCount(); ++row) {
                if (session().log().EventText(row).rfind("bad CRC: ", 0) == 0) badCrcRow = row;
            }
            return badCrcRow >= 0;
        },
        kWaitMs));
    // The selection copies as the lines are shown.
    health->logView()->selectionModel()->select(session().log().index(badCrcRow),
                                                QItemSelectionModel::Select);
    EXPECT_EQ(health->SelectedLogText(), session().log().LineText(badCrcRow));

    for (QPushButton* button : health->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Reset counters")) button->click();
    }
    EXPECT_EQ(health->counterValue(kStatBadCk)->text(), "0");
    EXPECT_EQ(session().log().EventText(session().log().rowCount() - 1), "counters reset");
    health->close();
    EXPECT_EQ(session().link().verbosity(), 2);
}

}  // namespace
