// The desktop's file dialog behind an interface, so tests can script the answer. The real one
// is QFileDialog as the desktop offers it (its portal or native dialog where there is one),
// modal over the window the user works in. Window's thread only.
#pragma once

#include <QString>
#include <string>

struct FileDialogOptions {
    bool save = false;           // Save As; otherwise Open
    bool fileMustExist = false;  // Open: only an existing file may be chosen
    QString title;               // what the dialog is for, and where it starts if that matters
    QString filter;              // Qt name filters: "Packet Captures (*.pcap);;All Files (*)"
    QString defaultExtension;    // added to a name typed without one: "pcap"; may be empty
    QString folder;              // where the dialog starts; empty: where the offered name says
};

class FileDialogRunner {
  public:
    virtual ~FileDialogRunner() = default;
    // True with the chosen path in `path`; false (cancelled) leaving `path` alone. `path` starts
    // as the name the dialog offers, in `options.folder` when it is relative.
    virtual bool Run(const FileDialogOptions& options, std::string& path) = 0;
};

// Never asks before a file is replaced: the commands that must not replace a file unasked say
// so themselves (ReplaceConfirmed), after the default extension has been added, and a settings
// save writes into an existing file without a question.
class QtFileDialogRunner : public FileDialogRunner {
  public:
    bool Run(const FileDialogOptions& options, std::string& path) override;
};

// What a name chosen in the dialog names. The default extension is added to a name typed
// without one unless something of that name exists (a file picked is the file meant). Anything
// but a regular file or a new name is refused, with `refusal` saying why: opening a FIFO
// would block the window, and no device or socket can hold a file. Returns the path, or an
// empty string when refused.
std::string ChosenFilePath(const std::string& chosen, const std::string& defaultExtension,
                           std::string& refusal);

// True when `path` is no existing regular file or the user agreed to replace it ("NAME already
// exists. Do you want to replace it?", Cancel by default).
bool ReplaceConfirmed(const std::string& path);
