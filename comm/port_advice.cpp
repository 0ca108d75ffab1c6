/*
 * Picks a fixed line of advice by errno value, and an empty string for every error not listed.
 */
#include "comm/port_advice.h"

#include <cerrno>

// `device` appears only in the ENOTTY text, where it opens the sentence, so it should read as a
// name or short description.
std::string PortOpenAdvice(int error, const std::string& device) {
    switch (error) {
        case ENOENT:
            return "No such device: plug it in, or choose one with CommPort > Choose Device...";
        case EACCES:
            return "No permission: add yourself to the dialout group "
                   "(sudo usermod -aG dialout $USER), then log in again.";
        case EBUSY:
            return "Another program has the port open: close it there, then choose the port "
                   "again.";
        case ENOTTY:
            // The system's text ("Inappropriate ioctl for device") does not say what is wrong.
            return device + " is not a serial device: choose one with CommPort > Choose Device...";
        default:
            return "";
    }
}
