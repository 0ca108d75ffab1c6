/*
 * Calls back from the event loop when the device source reports an added device; unless announced
 * and given a descriptor, it watches nothing.
 */
#include "session/port_reconnect.h"

PortReconnect::PortReconnect(std::unique_ptr<SerialDeviceSource> devices, bool announced,
                             std::function<void()> onDeviceAdded)
    : m_devices(std::move(devices)) {
    const int fd = announced ? m_devices->EventFd() : -1;
    if (fd < 0) return;
    // The descriptor must stay open while the notifier watches it.
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                     [this, onDeviceAdded = std::move(onDeviceAdded)] {
                         if (m_devices->TakeEvents()) onDeviceAdded();
                     });
}
