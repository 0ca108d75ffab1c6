#include "ui/robot_dashboards.h"

#include <QApplication>
#include <QTimer>

#include "session/link_session.h"
#include "ui/dashboard_window.h"

RobotDashboards::RobotDashboards() = default;

RobotDashboards::~RobotDashboards() = default;

RobotDashboards::Dashboard::~Dashboard() {
    window.reset();
    session.reset();
}

void RobotDashboards::Open(const std::string& name, const MqttClientOptions& broker,
                           const std::string& url) {
    if (DashboardWindow* open = window(name)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto dashboard = std::make_unique<Dashboard>();
    dashboard->session = std::make_unique<LinkSession>();
    dashboard->window = std::make_unique<DashboardWindow>(*dashboard->session);
    DashboardWindow& w = *dashboard->window;
    w.SetBrokerDefaults(broker);
    StartupOverrides overrides;
    overrides.openPort = false;
    w.SetStartupOverrides(overrides);
    RemoteSourceOptions remote;
    remote.client = broker;
    remote.name = name;
    // The window's own chooser would follow every robot's status again: the Robots window
    // does that once for all.
    remote.listNames = false;
    w.SetStartupRemote(std::move(remote), url);
    // The window ends (File > Exit, its close box): its session goes with it, once the event
    // that ended it is done.
    QObject::connect(&w, &DashboardWindow::exited, &w,
                     [this, name] { QTimer::singleShot(0, [this, name] { m_open.erase(name); }); });
    // Its title names the robot: "Orvane V1.0.010 — remote NAME @ broker".
    w.Start();
    m_open.emplace(name, std::move(dashboard));
}

DashboardWindow* RobotDashboards::window(const std::string& name) const {
    const auto found = m_open.find(name);
    return found == m_open.end() ? nullptr : found->second->window.get();
}
