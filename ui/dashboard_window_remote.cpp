// DashboardWindow: remote streams, watched in place of a port (CommPort > Remote Stream...,
// --remote) and shared from this dashboard (File > Share Stream... / Stop Sharing).
#include <QAction>
#include <QLineEdit>

#include "base/diag.h"
#include "base/message_box.h"
#include "link/dash_packet.h"
#include "platform/qt/menu_bar.h"
#include "ui/dashboard_window.h"
#include "ui/remote_stream_dialog.h"
#include "ui/share_stream_dialog.h"

namespace {

constexpr const char* kShareText = "&Share Stream...";
constexpr const char* kStopSharingText = "Stop Sharing";

// The team number of the newest packet; -1 before the first.
int NewestTeam(const PacketHistory& history) {
    PacketHistory::Entry newest;
    if (history.Count() == 0 || !history.Read(history.Count() - 1, newest)) return -1;
    return TeamNumber(newest.packet);
}

}  // namespace

void DashboardWindow::SetStartupRemote(RemoteSourceOptions options, const std::string& url) {
    m_startupRemote = std::move(options);
    m_startupRemoteUrl = url;
}

void DashboardWindow::OpenStartupRemote() {
    if (!m_startupRemote.has_value()) return;
    RemoteSourceOptions options = std::move(*m_startupRemote);
    m_startupRemote.reset();
    OpenRemote(std::move(options), m_startupRemoteUrl);
}

bool DashboardWindow::OpenRemote(RemoteSourceOptions options, const std::string& url) {
    const std::string name = options.name;
    std::string error;
    if (!m_session.OpenRemote(std::move(options), error)) {
        MsgBox(nullptr, MB_OK, g_appName, "Cannot watch %s: %s", name.c_str(), error.c_str());
        return false;
    }
    m_remoteUrl = url;
    return true;
}

// CommPort > Remote Stream...: the chosen robot's stream in place of the port.
void DashboardWindow::OnRemoteStream() {
    const bool watching = m_session.watchingRemote();
    RemoteStreamDialog choose(m_brokerDefaults, watching ? m_remoteUrl : std::string(),
                              watching ? m_session.remote().name() : std::string(), this);
    if (choose.exec() != QDialog::Accepted) return;
    OpenRemote(choose.options(), choose.urlField()->text().trimmed().toStdString());
}

// File > Share Stream... and Stop Sharing.
void DashboardWindow::OnShareStream() {
    if (m_session.sharing()) {
        m_session.StopSharing();
        return;
    }
    ShareStreamDialog share(
        m_brokerDefaults, NewestTeam(m_session.history()),
        m_session.watchingRemote() ? m_remoteUrl : std::string(),
        [this](const PublisherOptions& options, std::string& error) {
            return m_session.StartSharing(options, error);
        },
        this);
    share.exec();
}

void DashboardWindow::ShowSharingState() {
    TemplateMenuBar* menu = menuBar();
    if (menu == nullptr) return;
    const bool sharing = m_session.sharing();
    if (QAction* item = menu->Action(ID_FILE_SHARESTREAM)) {
        item->setText(QString::fromUtf8(sharing ? kStopSharingText : kShareText));
    }
    menu->SetChecked(ID_FILE_SHARESTREAM, sharing);
}
