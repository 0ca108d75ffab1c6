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

// "Name (*.a)|*.a|All (*.*)|*.*||" as Qt name filters; "*.*" means every file.
std::string QtNameFilters(const char* filter);
