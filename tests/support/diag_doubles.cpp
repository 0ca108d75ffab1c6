#include "tests/support/diag_doubles.h"

namespace {

// Guards the installed capture and the text of every capture.
std::mutex g_traceMutex;
TraceCapture* g_capture = nullptr;

// The ScriptedBoxes installed last; only the test's own thread installs and removes them.
std::mutex g_boxesMutex;
ScriptedBoxes* g_boxes = nullptr;

}  // namespace

TraceCapture::TraceCapture() {
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        m_previous = g_capture;
        g_capture = this;
    }
    SetTraceWriter(&TraceCapture::Write);
}

TraceCapture::~TraceCapture() {
    bool restoreDefault = false;
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        if (g_capture == this) {
            g_capture = m_previous;
            // An outer capture still needs Write as the writer; the default returns only with the
            // last capture gone.
            restoreDefault = m_previous == nullptr;
        }
    }
    if (restoreDefault) SetTraceWriter(nullptr);
}

void TraceCapture::Write(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (g_capture != nullptr) g_capture->m_writes.emplace_back(text, length);
}

std::string TraceCapture::Text() const {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    std::string text;
    for (const std::string& write : m_writes) text += write;
    return text;
}

std::vector<std::string> TraceCapture::Writes() const {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    return m_writes;
}

void TraceCapture::Clear() {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    m_writes.clear();
}

bool TraceCapture::Contains(const std::string& piece) const {
    // Text takes the mutex itself; locking it here as well would deadlock, since std::mutex is not
    // recursive.
    return Text().find(piece) != std::string::npos;
}

ScriptedBoxes::ScriptedBoxes(BoxAnswer defaultAnswer, std::initializer_list<BoxAnswer> script)
    : m_script(script), m_defaultAnswer(defaultAnswer) {
    {
        std::lock_guard<std::mutex> lock(g_boxesMutex);
        m_previous = g_boxes;
        g_boxes = this;
    }
    SetBoxPresenter(this);
}

ScriptedBoxes::~ScriptedBoxes() {
    std::lock_guard<std::mutex> lock(g_boxesMutex);
    if (g_boxes != this) return;
    g_boxes = m_previous;
    SetBoxPresenter(m_previous);
}

BoxAnswer ScriptedBoxes::ShowMessageBox(const ::Box& box) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.push_back(box);
    if (m_script.empty()) return m_defaultAnswer;
    const BoxAnswer answer = m_script.front();
    m_script.pop_front();
    return answer;
}

void ScriptedBoxes::SetDefaultAnswer(BoxAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultAnswer = answer;
}

std::vector<::Box> ScriptedBoxes::Shown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::vector<std::string> ScriptedBoxes::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    texts.reserve(m_shown.size());
    for (const ::Box& box : m_shown) texts.push_back(box.text);
    return texts;
}
