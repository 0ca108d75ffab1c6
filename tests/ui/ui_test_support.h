// Helpers shared by the window tests: the QApplication main, the boxes' captions and texts as
// one line each, a hook that answers each dialog as it opens, and a pseudo-terminal standing in
// for COM1 under a temporary XDG_CONFIG_HOME and working directory, whose preference store says
// not to open the product-information window at start-up. The trace capture and the scripted
// message-box answerer come from tests/support.
#pragma once

#include <QDialog>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/file_dialog.h"
#include "res/resource_ids.h"
#include "session/link_session.h"
#include "tests/support/diag_doubles.h"
#include "ui/dashboard_picture.h"
#include "ui/dashboard_window.h"
#include "ui/status_line.h"

// "caption|text" of every box `boxes` has shown, in order.
std::vector<std::string> CaptionedTexts(const ScriptedBoxes& boxes);

// Runs `script` on each dialog other than `ignore` when it is shown (from the event loop, so a
// modal run is already under way). Counts the dialogs it saw.
class DialogScript : public QObject {
  public:
    DialogScript(QWidget* ignore, std::function<void(QDialog*)> script);
    ~DialogScript() override;
    int seen() const { return m_seen; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_ignore;
    std::function<void(QDialog*)> m_script;
    int m_seen = 0;
};

// A file dialog that answers from a script: each entry answers one dialog (chosen with its
// path, or cancelled); with the script run out, every dialog is cancelled.
class ScriptedFileDialogs : public FileDialogRunner {
  public:
    bool Run(const FileDialogOptions& options, std::string& path) override {
        requests.push_back(options);
        initialPaths.push_back(path);
        if (answers.empty()) return false;
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.chosen) path = answer.path;
        return answer.chosen;
    }
    struct Answer {
        bool chosen;
        std::string path;
    };
    std::deque<Answer> answers;
    std::vector<FileDialogOptions> requests;
    std::vector<std::string> initialPaths;
};

// What the dashboard tests put into a packet: the four LED bytes, analog input 1 and the raw
// battery byte; team 42, channel 7.
struct TestFrame {
    uint8_t status = 0, feedback = 0, switches1 = 0, switches2 = 0;
    uint8_t analog = 0, battery = 0;
};
// The sealed 24-byte packet of `frame` with sequence number `sequence`.
std::vector<uint8_t> TestPacket(const TestFrame& frame, uint8_t sequence);
// The LED states `frame` sets (bit n: LED n).
uint32_t TestFrameStates(const TestFrame& frame);
// The dashboard as app/ makes it: the session, and the main window that views it (declared
// after it, so it goes first).
struct TestDashboard {
    LinkSession session;
    DashboardWindow window{session};
};

// Runs `work` on a thread of its own, as a source's reader does, serving the window's thread
// meanwhile; false when it did not end within the tests' bound.
bool RunAsReader(const std::function<void()>& work);

// The test process's COM1: a pty whose slave the link COM1 names; the master stays here.
struct FakeCom1 {
    int masterFd = -1;
    int slaveFd = -1;  // kept open so writes to the master never fail for want of a reader
    std::string configHome;
};
// Made once, in main, before any window exists.
const FakeCom1& TestCom1();
// Writes all of `bytes` to the master; false on failure.
bool WriteToCom1(const std::vector<uint8_t>& bytes);
