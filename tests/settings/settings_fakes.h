// Test doubles for the settings code: a temporary folder and a fake main window; the trace
// capture and the scripted message-box answerer come from tests/support.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/diag.h"
#include "settings/settings_host.h"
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

// The main window as the settings code sees it.
class FakeHost : public SettingsCommandHost {
  public:
    FakeHost();

    std::string GetDlgItemText(int id) override;
    void SetDlgItemText(int id, const char* text) override;
    void SetSkipFrames(unsigned value) override;
    int CommInit(int n) override;
    int CommPortNumber() override { return port; }
    int LabelsModified() override { return labelsModified; }
    void SetLabelsModified(int value) override { labelsModified = value; }
    int RunFileDialog(const FileDialogRequest& request, std::string& path) override;

    std::map<int, std::string> labels;  // controls 1201..1245, template texts at start
    std::vector<unsigned> skipFramesCalls;
    std::vector<int> commInitCalls;
    int port = 0;
    int labelsModified = 0;

    // File dialog script: each entry answers one dialog (1 with its path, or 2).
    struct DialogAnswer {
        int nResp;
        std::string path;
    };
    std::deque<DialogAnswer> dialogAnswers;
    std::vector<FileDialogRequest> dialogRequests;
    std::vector<std::string> dialogInitialPaths;
};

// What the settings tests' ScriptedBoxes answer once their script runs out: the answer of a
// box that failed to appear.
inline constexpr int kNoBox = 0;

// Template text of label control id before any settings are applied.
std::string TemplateLabel(int id);
