#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "platform/qt/desktop_notifier.h"
#include "robots/profile_store.h"
#include "ui/robot_dashboards.h"
#include "ui/robots_window.h"

int RunRobots(const CommandLine& options) {
    RobotDashboards dashboards;
    // The robots' critical alarms on the desktop; made before the window that tells them.
    DesktopNotifier notifier(SessionBusAddress());
    RobotsWindow robots(options.broker);
    robots.SetNotifier(&notifier);
    robots.SetRuleChooser(ProfileRules(ProfileStore().ReadAll()));
    robots.SetOpenDashboard(
        [&dashboards](const std::string& name, const MqttClientOptions& broker,
                      const std::string& url) { dashboards.Open(name, broker, url); });
    std::string error;
    if (!robots.Watch(options.robotsUrl, error)) {
        std::fprintf(stderr, "orvane: %s\n", error.c_str());
        return 2;
    }
    robots.show();
    return QApplication::exec();
}
