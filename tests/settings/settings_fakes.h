// Test doubles for the settings code: a temporary folder, a fake settings target (the session
// as the settings file sees it) and a scripted file dialog; the trace capture and the scripted
// message-box answerer come from tests/support.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/diag.h"
#include "settings/settings_target.h"
#include "tests/support/diag_doubles.h"

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names of the folder's entries, sorted.
    std::vector<std::string> Entries() const;

  private:
    std::string m_path;
};

std::string ReadFileText(const std::string& path);  // "" when missing
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// The session as the settings code sees it. Labels are kept by their keys, 1201..1245.
class FakeTarget : public SettingsTarget {
  public:
    FakeTarget();

    std::string LabelText(int label) override;
    void SetLabelText(int label, const std::string& text) override;
    void SetSkipFrames(unsigned value) override;
    int SkipFrames() override { return skipFrames; }
    int OpenPort(int n) override;
    int PortNumber() override { return port; }
    bool LabelsModified() override { return labelsModified; }
    void SetLabelsModified(bool modified) override { labelsModified = modified; }

    std::map<int, std::string> labels;  // by key, template texts at start
    std::vector<unsigned> skipFramesCalls;
    std::vector<int> openPortCalls;
    int skipFrames = 0;
    int port = 0;
    bool labelsModified = false;
};

// What the settings tests' ScriptedBoxes answer once their script runs out: the answer of a
// box that failed to appear.
inline constexpr BoxAnswer kNoBox = BoxAnswer::kNone;

// Template text of the label with key `key` before any settings are applied.
std::string TemplateLabel(int key);
