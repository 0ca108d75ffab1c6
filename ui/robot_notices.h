// The desktop notifications of the Robots window: one for each critical alarm of any robot
// that fires, naming the robot ("Robot 1234: Battery critical"), through a DesktopNotifier
// (platform/qt/desktop_notifier.h). The same alarm of the same robot takes the place of its
// earlier notification (the service's replaces_id) instead of stacking a new one beside it.
//
// Window's thread only; the notifier answers on its own thread, into a guarded map.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qt/desktop_notifier.h"
#include "robots/robot_board.h"

class RobotNotices {
  public:
    // The alarms the overview took since the last call.
    void Take(const std::vector<RobotAlarm>& alarms);

    // Notifications handed to the notifier so far.
    int notified() const { return m_notified; }
    // The id the service gave the last notification of `ruleId` of `robot`; 0 before it answered.
    uint32_t notificationId(const std::string& robot, const std::string& ruleId);
    const DesktopNotifier& notifier() const { return m_notifier; }

  private:
    // Ids kept at most: a robot and rule each; more (a broker full of spoofed robots) start
    // the map afresh, which only costs a notification stacked beside its old one.
    static constexpr std::size_t kMaxIds = 4096;

    std::mutex m_mutex;
    std::map<std::string, uint32_t> m_ids;  // "robot\nrule" -> id; guarded by m_mutex
    int m_notified = 0;
    DesktopNotifier m_notifier;  // last: its thread ends before the map goes
};
