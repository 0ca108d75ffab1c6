// The serial devices present on this machine and their hot-plug events, as the Choose Device
// dialog and the reconnect see them. The interface lets tests stand in a fake enumeration;
// serial_devices_udev.cpp supplies the one over libudev.
//
// Threads: an object is used by one thread (the window's) for its whole life.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct SerialDeviceInfo {
    std::string path;  // what to open: the stable /dev/serial/by-id link where there is one
    std::string node;  // the device node itself, e.g. /dev/ttyUSB0
    std::string vendor;
    std::string model;
    std::string serial;
};

class SerialDeviceSource {
  public:
    virtual ~SerialDeviceSource() = default;

    // The serial devices present: those with a /dev/serial/by-id link first, then ttyUSB*,
    // ttyACM* and ttyS* that have a driver.
    virtual std::vector<SerialDeviceInfo> List() = 0;
    // A descriptor that turns readable when a serial device comes or goes; -1 when there is
    // no such notice (then callers look again now and then).
    virtual int EventFd() = 0;
    // Takes the pending notices; true when a device was added (or the notices cannot be
    // read, so a look costs nothing more than a retry).
    virtual bool TakeEvents() = 0;
    // True when `devicePath` (followed through links) is a device the device manager
    // announces, so its return comes as a hot-plug event; false for pseudo-terminals.
    virtual bool Announces(const std::string& devicePath) = 0;
};

// The libudev enumeration and monitor; never null (without libudev's context it lists
// nothing, has no events and announces nothing).
std::unique_ptr<SerialDeviceSource> MakeUdevSerialDevices();
