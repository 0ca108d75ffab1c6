// Opening the port the stream comes in on, by COM name or device path, with what the user is
// to be told when it fails: the device it led to, the call that failed, its errno, and what to
// do about it. Stateless; the owner's thread.
#pragma once

#include <memory>
#include <string>

#include "comm/serial_source.h"
#include "platform/serial.h"

struct PortOpening {
    std::unique_ptr<SerialSource> source;  // the opened port, not yet started; null on failure
    std::string device;                    // where the name led, links followed as far as they go
    bool throughLink = false;              // a COM name that went through its port link
    SerialFailure failure;                 // when source is null
    std::string advice;                    // what the user can do about the failure; may be empty
};

// Opens `name` ("COMn", through its port link or /dev/ttyS<n-1>, or a device path) with the
// dashboard's line settings.
PortOpening OpenPort(const std::string& name);

// "Could not open /dev/ttyS2: No such file or directory." — the failure in words.
std::string DescribeFailure(const PortOpening& opening);
