#include "tests/ui/ui_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "link/dash_packet.h"
#include "res/resources.h"
#include "settings/preferences.h"

namespace {

FakeCom1 g_com1;

void MakeFakeCom1() {
    char base[] = "/tmp/orvane-ui-test-XXXXXX";
    if (mkdtemp(base) == nullptr) return;
    g_com1.configHome = base;
    setenv("XDG_CONFIG_HOME", base, 1);
    const std::string ports = g_com1.configHome + "/orvane/ports";
    mkdir((g_com1.configHome + "/orvane").c_str(), 0700);
    mkdir(ports.c_str(), 0700);
    // No orvane.cfg here: the window starts with the built-in defaults. The preference keeps
    // the product-information window from opening at start-up, where nothing would answer it.
    SetIntPreference(preference::kDontShowWelcome, 2);
    if (chdir(base) != 0) return;

    g_com1.masterFd = posix_openpt(O_RDWR | O_NOCTTY);
    if (g_com1.masterFd < 0 || grantpt(g_com1.masterFd) != 0 || unlockpt(g_com1.masterFd) != 0)
        return;
    const char* slave = ptsname(g_com1.masterFd);
    if (slave == nullptr) return;
    g_com1.slaveFd = open(slave, O_RDWR | O_NOCTTY);
    symlink(slave, (ports + "/COM1").c_str());
}

}  // namespace

std::vector<std::string> CaptionedTexts(const ScriptedBoxes& boxes) {
    std::vector<std::string> lines;
    for (const Box& box : boxes.Shown()) lines.push_back(box.caption + "|" + box.text);
    return lines;
}

DialogScript::DialogScript(QWidget* ignore, std::function<void(QDialog*)> script)
    : m_ignore(ignore), m_script(std::move(script)) {
    // Installed on the application, the filter also sees windows that do not exist yet.
    qApp->installEventFilter(this);
}
DialogScript::~DialogScript() { qApp->removeEventFilter(this); }

bool DialogScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog != m_ignore && dialog->isWindow()) {
            ++m_seen;
            // The dialog is the timer's context, so the script is not run on a dialog destroyed
            // before the timer fires.
            QTimer::singleShot(0, dialog, [this, dialog] { m_script(dialog); });
        }
    }
    return false;
}

std::vector<uint8_t> TestPacket(const TestFrame& f, uint8_t sequence) {
    // Bytes not set below stay 0. Sealing comes last, once the fields are in place.
    std::vector<uint8_t> p(kPacketSize, 0);
    p[kStatusBits] = f.status;
    p[kFeedbackBits] = f.feedback;
    p[kSwitches1to8] = f.switches1;
    p[kSwitches9to16] = f.switches2;
    p[0] = f.analog;
    p[kBattery] = f.battery;
    p[kTeamLow] = 42;
    p[kChannel] = 7;
    p[kSequence] = sequence;
    SealPacket(p.data());
    return p;
}

uint32_t TestFrameStates(const TestFrame& f) {
    // A status of 1 and switches2 of 0x80 give 0x80000001. The last term is widened first because
    // 0x80 << 24 does not fit a signed int.
    return f.status | f.feedback << 8 | f.switches1 << 16 | uint32_t{f.switches2} << 24;
}

bool RunAsReader(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        work();
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 10000);
    // Joined even when the 10-second wait has run out, since the thread uses `work` and `done` by
    // reference.
    reader.join();
    return ended;
}

const FakeCom1& TestCom1() { return g_com1; }

bool WriteToCom1(const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop resumes at `done`; a call interrupted
        // by a signal is repeated.
        ssize_t n = write(g_com1.masterFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    MakeFakeCom1();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InitOrvaneResources();
    const int result = RUN_ALL_TESTS();
    if (!g_com1.configHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_com1.configHome, ignored);
    }
    return result;
}
