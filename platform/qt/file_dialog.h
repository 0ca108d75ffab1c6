// The common file dialog behind an interface, so tests can script the answer. The real one
// uses Qt's own dialog (never the desktop's), modal, with no parent. Window's thread only.
#pragma once

#include <string>

struct FileDialogOptions {
    bool save;                     // Save As; otherwise Open
    bool fileMustExist;            // Open: only an existing file may be chosen
    const char* filter;            // "Name (*.ext)|*.ext|...||"
    const char* defaultExtension;  // added to a name typed without one; may be null
};

class FileDialogRunner {
  public:
    virtual ~FileDialogRunner() = default;
    // Returns 1 (OK) with the chosen path in `path`, or 2 (Cancel) leaving `path` alone.
    // `path` starts as the name the dialog offers.
    virtual int Run(const FileDialogOptions& options, std::string& path) = 0;
};

class QtFileDialogRunner : public FileDialogRunner {
  public:
    int Run(const FileDialogOptions& options, std::string& path) override;
};

// What a name chosen in the dialog names. The default extension is added to a name typed
// without one unless something of that name exists (a file picked is the file meant). Anything
// but a regular file or a new name is refused, with `refusal` saying why: opening a FIFO
// would block the window, and no device or socket can hold a file. Returns the path, or an
// empty string when refused.
std::string ChosenFilePath(const std::string& chosen, const char* defaultExtension,
                           std::string& refusal);

// "Name (*.a)|*.a|All (*.*)|*.*||" as Qt name filters; "*.*" means every file.
std::string QtNameFilters(const char* filter);
