// The one raw-line setup of the program's serial lines: no line discipline processing, no
// flow control, receiver on, modem control lines ignored, reads that return what is queued.
// The serial port applies its line settings on top of it; the simulator uses it as it is.
#pragma once

#include <termios.h>

// Makes `tio` raw 8N1 with no flow control (speed left as it is).
void MakeRawTermios(struct termios& tio);

// Sets the tty `fd` raw 8N1 at `speed`; false with errno set on failure (ENOTTY: no tty).
bool SetRawLine(int fd, speed_t speed);
