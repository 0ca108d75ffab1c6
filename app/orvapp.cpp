#include "app/orvapp.h"

#include "base/diag.h"
#include "platform/qt/app_colors.h"
#include "platform/qt/boxes.h"
#include "res/resources.h"
#include "settings/startup_choices.h"
#include "ui/orvdlg.h"

OrvApp::OrvApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(g_appName));
    // The installed launcher's name (res/org.orvane.orvane.desktop): a Wayland compositor
    // matches the window to it for the icon and the name in the task switcher.
    setDesktopFileName(QStringLiteral("org.orvane.orvane"));
}

bool OrvApp::InitInstance(const CommandLine& options) {
    InitOrvaneResources();
    SetDialogColors(QColor(0, 0, 0), QColor(255, 255, 255));
    // The window lives in this scope rather than as a static: Qt widgets must be gone before
    // the QApplication is.
    OrvDlg dlg(nullptr);
    StartupOverrides overrides;
    if (!options.settings.empty()) overrides.settingsPath = options.settings;
    overrides.port = options.comPort;
    if (!options.device.empty()) {
        // A device named on the command line stands in for COM1; no port link is needed.
        dlg.comm().SetPortPath(1, options.device);
        overrides.port = 1;
    }
    dlg.SetStartupOverrides(overrides);
    QtBoxPresenter boxes(&dlg.uiCalls());
    SetBoxPresenter(&boxes);
    dlg.DoModal();
    SetBoxPresenter(nullptr);
    return false;
}
