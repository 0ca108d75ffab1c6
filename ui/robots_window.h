// "Orvane Robots": every robot of one broker in one table (ui/robots_table.h), worst first,
// with a filter field, the rows of a critical alarm red and of a warning amber, each robot's
// battery trend of the last minutes; a desktop notification for each robot's critical alarm
// (ui/robot_notices.h). A double-click or Enter on a row asks the owner to open a dashboard
// on that robot (SetOpenDashboard). The overview (robots/robot_overview.h) runs on its own
// connection; the window takes a snapshot of it once a second.
//
// Made by whoever opens it (orvane --robots URL, a menu item); window's thread only.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <string>

#include "session/robots_model.h"
#include "session/user_settings.h"
#include "ui/robot_notices.h"
#include "ui/robots_table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class RobotsWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The robot's name, and the broker the window watches (as options and as typed).
    using OpenDashboard = std::function<void(
        const std::string& name, const MqttClientOptions& broker, const std::string& url)>;

    // `defaults`: what the command line gave for brokers (CA file, certificate, password).
    explicit RobotsWindow(const MqttClientOptions& defaults, QWidget* parent = nullptr);
    ~RobotsWindow() override;

    // Follows every robot of the broker `url` (mqtt[s]://[USER@]HOST[:PORT]) with the password
    // of the field (or the defaults'). False, with the reason in the status bar and `error`,
    // for a URL or options that cannot work.
    bool Watch(const std::string& url, std::string& error);
    // Where a double-click or Enter on a robot goes.
    void SetOpenDashboard(OpenDashboard open) { m_open = std::move(open); }
    // Each robot's alarm rules (its profile's); the default rules without. For the next Watch.
    void SetRuleChooser(RobotBoard::RuleChooser rules) { m_rules = std::move(rules); }

    // Where the robots' critical alarms are told on the desktop (none: nowhere); it must
    // outlive the window.
    void SetNotifier(Notifier* notifier) { m_notices.SetNotifier(notifier); }

    // Takes the overview's newest snapshot now (the window does once a second).
    void Refresh();

    RobotsTableModel& model() { return m_model; }
    QTableView* table() const { return m_table; }
    QLineEdit* filterField() const { return m_filter; }
    QLineEdit* brokerField() const { return m_broker; }
    QLabel* summary() const { return m_summary; }
    RobotNotices& notices() { return m_notices; }

  private:
    void OnWatch();
    void OnActivated(int row);

    MqttClientOptions m_defaults;
    RobotBoard::RuleChooser m_rules;
    OpenDashboard m_open;
    RobotOverview m_overview;
    bool m_watching = false;
    MqttClientOptions m_client;  // of the broker watched
    std::string m_url;
    RobotsTableModel m_model;
    BatteryTrendDelegate m_trend;
    RobotNotices m_notices;
    QTimer m_refresh;

    QLineEdit* m_broker = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_watch = nullptr;
    QLineEdit* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_summary = nullptr;
};
