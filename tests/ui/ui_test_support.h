// Helpers shared by the window tests: the QApplication main, a trace capture, a scripted
// message-box answerer, a hook that answers each dialog as it opens, and a pseudo-terminal
// standing in for COM1 under a temporary XDG_CONFIG_HOME and working directory, whose
// preference store says not to open the product-information window at start-up.
#pragma once

#include <QDialog>
#include <QObject>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/diag.h"

// Collects every trace text; installed for the life of the object.
class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();
    std::string text() const;
    void clear();
    bool Contains(const std::string& piece) const {
        return text().find(piece) != std::string::npos;
    }
};

// Answers every box with `answer` and records its text and caption.
class ScriptedBoxes : public BoxPresenter {
  public:
    explicit ScriptedBoxes(int answer = IDOK) : m_answer(answer) {}
    int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) override;
    std::vector<std::string> texts() const;

  private:
    const int m_answer;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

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
