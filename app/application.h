// The dashboard's application: the Qt application in the desktop's own colours, the session
// and the main window that views it, started as the command line says. One instance,
// made by main on the GUI thread once a display is known to be there.
#pragma once

#include <QApplication>

#include "app/command_line.h"

class Application : public QApplication {
  public:
    Application(int& argc, char** argv);

    // Runs the dashboard until its window ends; returns the exit status.
    int Run(const CommandLine& options);
};

// orvane --robots URL: the Robots window on that broker in place of the dashboard, until the
// last window closes; the exit status.
int RunRobots(const CommandLine& options);

// True when a display is there to draw on, as far as the environment tells: a Qt platform
// named by QT_QPA_PLATFORM, or DISPLAY or WAYLAND_DISPLAY set. Otherwise prints one line
// saying what to do.
bool DisplayAvailable();
