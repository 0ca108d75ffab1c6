#include "comm/port_advice.h"

#include <cerrno>

const char* PortOpenAdvice(int error) {
    switch (error) {
        case ENOENT:
            return "No such device: plug it in, or choose one with CommPort > Choose Device...";
        case EACCES:
            return "No permission: add yourself to the dialout group "
                   "(sudo usermod -aG dialout $USER), then log in again.";
        case EBUSY:
            return "Another program has the port open: close it there, then choose the port "
                   "again.";
        default:
            return nullptr;
    }
}
