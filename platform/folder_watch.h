// Notices that a folder's entries changed (one created, removed, renamed in or out), as a
// descriptor that turns readable (inotify), so the owner can wait for it with the rest of its
// descriptors. Used for the port links' folder: a COM name follows its link once the link
// appears. One thread at a time.
#pragma once

#include <string>

class FolderWatch {
  public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches `folder`; false (and fd() -1) when it cannot be watched.
    bool Open(const std::string& folder);
    // Readable when something changed; -1 when nothing is watched.
    int fd() const { return m_fd; }
    // Takes the pending notices; true when there was any.
    bool TakeEvents();

  private:
    int m_fd = -1;
};
