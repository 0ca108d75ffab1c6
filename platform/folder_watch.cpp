#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

FolderWatch::~FolderWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FolderWatch::Open(const std::string& folder) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return false;
    constexpr uint32_t kChanges =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE;
    if (::inotify_add_watch(m_fd, folder.c_str(), kChanges) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool FolderWatch::TakeEvents() {
    if (m_fd < 0) return false;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    while (::read(m_fd, buffer, sizeof buffer) > 0) any = true;
    return any;
}
