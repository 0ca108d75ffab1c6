// OrvApp, the dashboard's application object: sets the program-wide dialog colours and runs
// the main window modally, started as the command line says. One instance, made by main on
// the GUI thread.
#pragma once

#include <QApplication>

#include "app/command_line.h"

class OrvApp : public QApplication {
  public:
    OrvApp(int& argc, char** argv);

    // Runs the whole program; returns false, after which the program ends.
    bool InitInstance(const CommandLine& options);
};
