// The desktop notifications of the Robots window: one for each critical alarm of any robot
// that fires, naming the robot ("Robot 1234: Battery critical"), through the Notifier the
// window was given (platform/qt/notifier.h; none: nothing leaves the window). The same alarm
// of the same robot takes the place of its earlier notification (one key a robot and rule)
// instead of stacking a new one beside it.
//
// Window's thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/notifier.h"
#include "session/robots_model.h"

class RobotNotices {
  public:
    // `notifier` (null: none) must outlive the notices, or be replaced before it ends.
    void SetNotifier(Notifier* notifier) { m_notifier = notifier; }

    // The alarms the overview took since the last call.
    void Take(const std::vector<RobotAlarm>& alarms);

    // Notifications handed to the notifier so far.
    int notified() const { return m_notified; }

  private:
    Notifier* m_notifier = nullptr;
    int m_notified = 0;
};
