// Test doubles for base/diag.h and base/message_box.h, safe to use while other threads trace or
// show boxes: a capture of the trace and a scripted message-box answerer. Each installs itself for
// its lifetime.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/message_box.h"

// Collects everything written to the trace while it lives; the destructor puts back the
// capture it replaced, or the default writer when there was none.
class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text() const;
    // The text of each call of the trace writer, in order.
    std::vector<std::string> Writes() const;
    void Clear();
    bool Contains(const std::string& piece) const;

  private:
    static void Write(const char* text, std::size_t length);

    TraceCapture* m_previous = nullptr;
    std::vector<std::string> m_writes;  // guarded by the class-wide lock
};

// Records every box it is asked to show and answers from a script; once the script runs out,
// every box gets the default answer. Installed with SetBoxPresenter while it lives; the
// destructor puts back the ScriptedBoxes it replaced, or none. A test that installs another
// presenter by hand puts things back itself.
class ScriptedBoxes : public BoxPresenter {
  public:
    explicit ScriptedBoxes(BoxAnswer defaultAnswer = BoxAnswer::kAccept,
                           std::initializer_list<BoxAnswer> script = {});
    ~ScriptedBoxes() override;
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    BoxAnswer ShowMessageBox(const Box& box) override;

    // The answer once the script has run out.
    void SetDefaultAnswer(BoxAnswer answer);
    // Every box shown so far, in order.
    std::vector<Box> Shown() const;
    // The texts of those boxes.
    std::vector<std::string> Texts() const;

  private:
    ScriptedBoxes* m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::deque<BoxAnswer> m_script;
    BoxAnswer m_defaultAnswer;
    std::vector<Box> m_shown;
};
