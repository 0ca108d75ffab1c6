// DashboardWindow: remote streams, watched in place of a port (CommPort > Remote Stream...,
// --remote) and shared from this dashboard (File > Share Stream... / Stop Sharing); the robots
// of a broker (Display > Robots...) and their profiles (File > Profiles...).
#include <QAction>
#include <QLineEdit>

#include "session/robots_model.h"
#include "session/stream_model.h"
#include "ui/boxes.h"
#include "ui/broker_fields.h"
#include "ui/dashboard_window.h"
#include "ui/profiles_dialog.h"
#include "ui/remote_stream_dialog.h"
#include "ui/robot_dashboards.h"
#include "ui/robots_window.h"
#include "ui/share_stream_dialog.h"

void DashboardWindow::SetStartupRemote(RemoteSourceOptions options, const std::string& url) {
    m_startupRemote = std::move(options);
    m_startupRemoteUrl = url;
}

void DashboardWindow::OpenStartupRemote() {
    if (!m_startupRemote.has_value()) return;
    RemoteSourceOptions options = std::move(*m_startupRemote);
    m_startupRemote.reset();
    // Behind a recording given on the command line: the stream Back to Live watches.
    if (m_session.playingRecording()) {
        m_session.sources().SetLiveRemote(std::move(options));
        m_remoteUrl = m_startupRemoteUrl;
        return;
    }
    OpenRemote(std::move(options), m_startupRemoteUrl);
}

bool DashboardWindow::OpenRemote(RemoteSourceOptions options, const std::string& url) {
    const std::string name = options.name;
    std::string error;
    if (!m_session.OpenRemote(std::move(options), error)) {
        ShowMessage(tr("Cannot watch %1: %2")
                        .arg(QString::fromStdString(name), QString::fromStdString(error)));
        return false;
    }
    m_remoteUrl = url;
    RemoteProfile(name);
    return true;
}

// CommPort > Remote Stream...: the chosen robot's stream in place of the port.
void DashboardWindow::OnRemoteStream() {
    const bool watching = m_session.watchingRemote();
    // Not watching yet: the broker and robot of the profile in force, when it names them.
    std::string url = watching ? m_remoteUrl : std::string();
    std::string name = watching ? m_session.remote().name() : std::string();
    if (!watching && m_profile.has_value()) {
        url = m_profile->remoteBroker;
        name = m_profile->remoteName;
    }
    RemoteStreamDialog choose(BrokerDefaults(), url, name, this);
    if (choose.exec() != QDialog::Accepted) return;
    OpenRemote(choose.options(), choose.urlField()->text().trimmed().toStdString());
}

// File > Share Stream... and Stop Sharing.
void DashboardWindow::OnShareStream() {
    if (m_session.sharing()) {
        m_session.StopSharing();
        ShowSharingState();
        return;
    }
    std::string watched = m_session.watchingRemote() ? m_remoteUrl : std::string();
    if (watched.empty() && m_profile.has_value()) watched = m_profile->shareBroker;
    ShareStreamDialog share(
        BrokerDefaults(), NewestTeam(), watched,
        [this](const PublisherOptions& options, std::string& error) {
            return m_session.StartSharing(options, error);
        },
        this);
    if (m_profile.has_value() && !m_profile->shareName.empty())
        share.nameField()->setText(QString::fromStdString(m_profile->shareName));
    share.exec();
    ShowSharingState();
}

void DashboardWindow::ShowSharingState() {
    const bool sharing = m_session.sharing();
    QAction* item = action("shareStream");
    item->setText(sharing ? tr("Stop S&haring") : tr("S&hare Stream..."));
    item->setChecked(sharing);
}

// Display > Robots...: the overview of a broker's robots, offering the broker this window
// watches, else the one last chosen for a remote stream; Watch starts it.
void DashboardWindow::OnRobots() {
    if (m_robots == nullptr) {
        m_robots = std::make_unique<RobotsWindow>(BrokerDefaults(), this);
        m_robots->setWindowFlag(Qt::Window);
        m_robots->SetRuleChooser(ProfileRules(ProfileStore().ReadAll()));
        m_robots->SetNotifier(m_notifier);
        m_robots->SetOpenDashboard(
            [this](const std::string& name, const MqttClientOptions& broker,
                   const std::string& url) { m_robotDashboards->Open(name, broker, url); });
        m_robots->brokerField()->setText(QString::fromStdString(
            m_session.watchingRemote()
                ? m_remoteUrl
                : TextPreference(kRemoteBrokerPreference, kDefaultBrokerUrl)));
    }
    m_robots->show();
    m_robots->raise();
    m_robots->activateWindow();
}

// File > Profiles...: its list is read afresh each time it opens.
void DashboardWindow::OnProfiles() {
    if (m_profiles == nullptr || !m_profiles->isVisible()) {
        m_profiles = std::make_unique<ProfilesDialog>(ProfileStore(), this);
        m_profiles->SetFileDialogRunner(m_fileDialog);
    }
    m_profiles->show();
    m_profiles->raise();
    m_profiles->activateWindow();
}
