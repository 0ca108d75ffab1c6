// One line that tells the user what to do about a port that failed to open, for the errors a
// user can mend: no such device, no permission, held by another program, not a serial device.
// Stateless.
#pragma once

#include <string>

// The advice for `error` (an errno value) on the device described as `device`, or "" when
// there is none to give.
std::string PortOpenAdvice(int error, const std::string& device);
