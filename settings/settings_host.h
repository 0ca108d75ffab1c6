// The main window as the settings code sees it, in two parts by what the callers need. OrvDlg
// implements both; tests use a fake. Every call is made on the window's thread.
#pragma once

#include <string>

// File-dialog flags, with the platform's values.
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x0800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

// What a settings command asks of the file dialog. `flags` are the program's own: the Open
// dialog passes OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, the Save dialog none (so writing into
// an existing file needs no confirmation). `filter` is in the platform's form
// "Name (*.ext)|*.ext|...||".
struct FileDialogRequest {
    bool save;
    unsigned flags;
    const char* filter;
    const char* defaultExtension;  // "cfg", added to a name typed without extension
    const char* initialName;       // "orvane.cfg"
};

// What loading and saving the settings read and change in the main window: the label
// controls, the display rate and the port. Used by LoadSettings, SaveSettings, Restore
// Defaults and the start-up settings choice.
class SettingsTarget {
  public:
    virtual ~SettingsTarget() = default;

    // Text of a control of the main window (the labels are controls 1201..1245).
    virtual std::string GetDlgItemText(int id) = 0;
    virtual void SetDlgItemText(int id, const char* text) = 0;

    // The display-rate setter: clamps `value` itself and keeps the Display menu's mark in step.
    virtual void SetSkipFrames(unsigned value) = 0;

    // Closes any open port, then opens and marks COM n; reports its own failures.
    // Returns 1 when the port is open.
    virtual int CommInit(int n) = 0;
    // The open port's number, 0 when no port is open.
    virtual int CommPortNumber() = 0;
};

// What the File menu's settings commands and the exit prompt need besides: the file dialog
// and the labels-modified flag.
class SettingsCommandHost : public SettingsTarget {
  public:
    // Runs the file dialog modally, no parent. Returns 1 (OK) with the chosen path in `path`,
    // or 2 (Cancel); `path` starts as the initial name.
    virtual int RunFileDialog(const FileDialogRequest& request, std::string& path) = 0;

    virtual int LabelsModified() = 0;
    virtual void SetLabelsModified(int value) = 0;
};
