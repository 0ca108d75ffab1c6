// DashboardWindow: the robot's profile. The profile chosen for the robot the session watches
// (by its packets' team, else by the remote stream's name) is put in force: its labels,
// display rate and alarm rules on the session, its plots and brokers here. A robot that
// changes is offered its own profile in a question that leaves the session running.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "session/robots_model.h"
#include "session/session_profile.h"
#include "ui/dashboard_window.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void DashboardWindow::ConnectProfiles() {
    connect(&m_session, &LinkSession::robotChanged, this, [this](int team) {
        if (m_exiting) return;
        const std::string remote = m_session.watchingRemote() ? m_session.remote().name() : "";
        FollowProfile(m_profileFollow.RobotSeen(ProfileStore().ReadAll(), team, remote,
                                                m_session.labels().modified()),
                      remote);
    });
}

void DashboardWindow::RemoteProfile(const std::string& remoteName) {
    FollowProfile(m_profileFollow.RemoteOpened(ProfileStore().ReadAll(), remoteName,
                                               m_session.labels().modified()),
                  remoteName);
}

void DashboardWindow::FollowProfile(const ProfileFollow::Step& step, const std::string& remote) {
    if (step.kind == ProfileFollow::Kind::kApply) UseProfile(step.profile);
    if (step.kind == ProfileFollow::Kind::kOffer) OfferProfile(step, remote);
}

void DashboardWindow::OfferProfile(const ProfileFollow::Step& step, const std::string& remote) {
    // A newer robot's question replaces one not answered yet.
    if (m_profileOffer != nullptr) {
        m_profileOffer->disconnect(this);
        m_profileOffer->close();
    }
    QString text = step.team >= 0 ? tr("Team %1 is now on the stream.").arg(step.team)
                                  : tr("The remote stream '%1' is watched.").arg(Text(remote));
    text += QLatin1Char(' ');
    text += !step.profile.empty()
                ? tr("Switch to its profile '%1'?").arg(Text(step.profile))
                : tr("It has no profile. Leave the profile '%1' for the start-up settings?")
                      .arg(Text(m_profileFollow.inUse()));
    if (m_session.labels().modified())
        text += QStringLiteral("\n\n") +
                tr("The labels were edited and not saved: switching loses the edits.");
    auto* box = new QMessageBox(QMessageBox::Question, tr("Orvane Profiles"), text,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("profileOffer"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(
        !step.profile.empty() ? tr("&Switch Profile") : tr("&Leave Profile"), QMessageBox::YesRole);
    box->setDefaultButton(box->addButton(tr("&Keep the Labels"), QMessageBox::NoRole));
    connect(box, &QMessageBox::finished, this, [this, box, yes, step, remote] {
        if (box->clickedButton() == yes) {
            UseProfile(step.profile);
        } else {
            m_profileFollow.Declined(step, remote);
        }
    });
    m_profileOffer = box;
    box->open();
}

void DashboardWindow::UseProfile(const std::string& name) {
    if (name.empty()) {
        LeaveProfile(m_session, StartupSettingsPath());
        m_profile.reset();
        m_profileFollow.Applied(name);
        ShowTitle();
        return;
    }
    RobotProfile profile;
    if (!ProfileStore().Read(name, profile)) {
        ShowWritten(tr("Cannot read the profile %1").arg(Text(name)));
        return;
    }
    ApplyProfile(m_session, profile);
    m_profile = std::move(profile);
    m_profileFollow.Applied(name);
    ShowProfilePlots();
    ShowTitle();
}

void DashboardWindow::DropProfile() {
    if (m_profileFollow.inUse().empty()) return;
    // A question asked under the profile no longer fits: the next robot that changes asks anew.
    if (m_profileOffer != nullptr) {
        m_profileOffer->disconnect(this);
        m_profileOffer->close();
    }
    UseRulesFile(m_session.alarms());
    m_profile.reset();
    m_profileFollow.Applied("");
    ShowTitle();
}

void DashboardWindow::ShowProfilePlots() {
    // A profile without plots leaves the plots as they are.
    if (!m_profile.has_value() || m_profile->plots.empty()) return;
    std::vector<PlotChoices> plots;
    for (const std::string& text : m_profile->plots) plots.push_back(ParsePlotChoices(text));
    m_plots.ShowChoices(plots);
}

MqttClientOptions DashboardWindow::BrokerDefaults() const {
    MqttClientOptions defaults = m_brokerDefaults;
    if (!m_profile.has_value()) return defaults;
    if (!m_profile->caFile.empty()) defaults.caFile = m_profile->caFile;
    // A client certificate goes with its key.
    if (!m_profile->certFile.empty()) {
        defaults.certFile = m_profile->certFile;
        defaults.keyFile = m_profile->keyFile;
    }
    return defaults;
}
