// Helpers shared by the window tests: the QApplication main, the boxes' captions and texts as
// one line each, a hook that answers each dialog as it opens, and a pseudo-terminal standing in
// for COM1 under a temporary XDG_CONFIG_HOME and working directory, whose preference store says
// not to open the product-information window at start-up. The trace capture and the scripted
// message-box answerer come from tests/support.
#pragma once

#include <QDialog>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/diag_doubles.h"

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
