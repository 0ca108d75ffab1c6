// The dashboards the Robots window (ui/robots_window.h) opens: one session and one dashboard
// window per robot, in this process,
// watching that robot's stream from the window's broker and titled with the robot's name.
// Each ends with its window; asking again for a robot whose dashboard is open brings it to
// the front. Window's thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/mqtt_client.h"

class DashboardWindow;
class LinkSession;

class RobotDashboards {
  public:
    RobotDashboards();
    ~RobotDashboards();
    RobotDashboards(const RobotDashboards&) = delete;
    RobotDashboards& operator=(const RobotDashboards&) = delete;

    void Open(const std::string& name, const MqttClientOptions& broker, const std::string& url);
    DashboardWindow* window(const std::string& name) const;
    std::size_t size() const { return m_open.size(); }

  private:
    struct Dashboard {
        std::unique_ptr<LinkSession> session;
        std::unique_ptr<DashboardWindow> window;  // goes first: it views the session
        ~Dashboard();
    };
    std::map<std::string, std::unique_ptr<Dashboard>> m_open;
};
