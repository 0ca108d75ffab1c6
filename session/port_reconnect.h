// Waiting for a lost device to come back: the device manager's hot-plug notices where it
// announces the device (a USB adapter), else nothing but the session's retries (a
// pseudo-terminal). Made by the session when a port's device goes away, dropped when the port
// is open again or another is chosen. Owner's thread only.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/serial_devices.h"

class PortReconnect {
  public:
    // A device that announces its return is still tried now and then, in case its port link
    // was pointed elsewhere meanwhile; one that does not is tried once a second.
    static constexpr int kAnnouncedRetryMs = 5000;
    static constexpr int kUnannouncedRetryMs = 1000;

    // `onDeviceAdded` runs when the device manager announces a serial device.
    PortReconnect(std::unique_ptr<SerialDeviceSource> devices, bool announced,
                  std::function<void()> onDeviceAdded);

    int retryMs() const { return m_notifier ? kAnnouncedRetryMs : kUnannouncedRetryMs; }

  private:
    std::unique_ptr<SerialDeviceSource> m_devices;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
