// DashboardWindow: File > Recent Recordings, the last ten recordings this program made or
// played (settings/recent_recordings.h), newest first. Choosing one plays it through
// OpenRecordingFile, the route of Open Recording...; a listed file that is gone is taken off
// there, and its box says so.
#include <QAction>
#include <QMenu>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/diag.h"
#include "platform/qt/menu_bar.h"
#include "ui/dashboard_window.h"

namespace {

// A file named on the command line is relative to where the program started; the list must
// find it from wherever the next one starts.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void DashboardWindow::AddRecentRecordings() {
    // Before any port opens, so the first kept session is listed too.
    connect(&m_session, &LinkSession::recordingMade, this,
            [this](const QString& path) { NoteRecentRecording(path.toStdString()); });
    TemplateMenuBar* menu = menuBar();
    QAction* item = menu != nullptr ? menu->Action(ID_FILE_RECENTRECORDINGS) : nullptr;
    if (item == nullptr) return;
    m_recentMenu = new QMenu(this);
    m_recentMenu->setToolTipsVisible(true);
    item->setMenu(m_recentMenu);
    m_recent = RecentRecordings::Load();
    ShowRecentRecordings();
}

void DashboardWindow::NoteRecentRecording(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    EditRecentRecordings([&absolute](RecentRecordings& recent) { recent.Add(absolute); });
}

bool DashboardWindow::ForgetRecentRecording(const std::string& path) {
    bool listed = false;
    const std::string absolute = AbsolutePath(path);
    EditRecentRecordings([&](RecentRecordings& recent) { listed = recent.Remove(absolute); });
    return listed;
}

void DashboardWindow::EditRecentRecordings(const std::function<void(RecentRecordings&)>& edit) {
    // Read afresh: another dashboard may have added to the list since.
    m_recent = RecentRecordings::Load();
    edit(m_recent);
    if (!m_recent.Save())
        Trace("DashboardWindow: the recent recordings were not kept, errno %d\n", errno);
    ShowRecentRecordings();
}

void DashboardWindow::ShowRecentRecordings() {
    if (m_recentMenu == nullptr) return;
    // The entry chosen may be the one running this: the old entries go once it has returned.
    for (QAction* old : m_recentMenu->actions()) {
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    if (m_recent.empty()) {
        m_recentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
        return;
    }
    const std::vector<std::string>& paths = m_recent.paths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i];
        QAction* entry =
            m_recentMenu->addAction(QString::fromStdString(RecentRecordings::MenuText(i, path)));
        entry->setToolTip(QString::fromStdString(path));
        entry->setStatusTip(entry->toolTip());
        connect(entry, &QAction::triggered, this, [this, path] { OpenRecordingFile(path); });
    }
}
