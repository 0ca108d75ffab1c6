// OrvApp, the dashboard's application object: sets the program-wide dialog colours and runs
// the main window modally. One instance, made by main on the GUI thread.
#pragma once

#include <QApplication>

class OrvApp : public QApplication {
  public:
    OrvApp(int& argc, char** argv);

    // Runs the whole program; returns false, after which the program ends.
    bool InitInstance();
};
