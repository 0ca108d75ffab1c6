#include "platform/raw_termios.h"

void MakeRawTermios(struct termios& tio) {
    ::cfmakeraw(&tio);  // also CS8, no parity
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | CRTSCTS | PARENB | PARODD | CMSPAR);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // The reader polls; a read returns what is queued and never blocks in the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

bool SetRawLine(int fd, speed_t speed) {
    struct termios tio;
    if (::tcgetattr(fd, &tio) != 0) return false;
    MakeRawTermios(tio);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}
