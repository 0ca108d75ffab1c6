#include "app/application.h"

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "base/diag.h"
#include "base/message_box.h"
#include "platform/qt/boxes.h"
#include "platform/qt/desktop_notifier.h"
#include "res/resources.h"
#include "session/link_session.h"
#include "session/session_archive.h"
#include "settings/preferences.h"
#include "ui/dashboard_window.h"
#include "ui/manual_html.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    std::fputs(
        "orvane: cannot open the display: none is set; run it in a desktop session or set "
        "DISPLAY/WAYLAND_DISPLAY\n",
        stderr);
    return false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(g_appName));
    // The installed launcher's name (res/org.orvane.orvane.desktop): a Wayland compositor
    // matches the window to it for the icon and the name in the task switcher.
    setDesktopFileName(QStringLiteral("org.orvane.orvane"));
}

int Application::Run(const CommandLine& options) {
    InitOrvaneResources();
    // Once, on the first start of a version that keeps them in orvane.conf.
    ImportOldPreferences();
    QtBoxPresenter boxes;
    SetBoxPresenter(&boxes);
    if (!options.robotsUrl.empty()) {
        const int status = RunRobots(options);
        SetBoxPresenter(nullptr);
        return status;
    }
    {
        // The session outlives its views; both go before the QApplication does.
        LinkSession session;
        StartupOverrides overrides;
        if (!options.settings.empty()) overrides.settingsPath = options.settings;
        overrides.port = options.comPort;
        if (!options.device.empty()) {
            // A device named on the command line stands in for COM1; no port link is needed.
            session.SetPortPath(1, options.device);
            overrides.port = 1;
        }
        // For this run; the preference may turn it on as well, never off.
        if (options.recordAll) session.archive().SetEnabled(true);
        // Critical alarms on the desktop; made before the window that tells them.
        DesktopNotifier notifier(SessionBusAddress());
        DashboardWindow window(session);
        window.SetNotifier(&notifier);
        window.SetBrokerDefaults(options.broker);
        if (!options.remoteUrl.empty()) {
            // The robot's stream from the broker in place of any port.
            RemoteSourceOptions remote;
            remote.client = options.broker;
            remote.name = options.remoteName;
            window.SetStartupRemote(std::move(remote), options.remoteUrl);
            overrides.openPort = false;
        }
        window.SetStartupOverrides(overrides);
        window.SetStartupRecording(options.recording);
        window.SetFullScreenAtStart(options.fullScreen);
        window.SetManual(QString::fromStdString(ManPageToHtml(DashboardManPage())));
        connect(&window, &DashboardWindow::exited, this, &QCoreApplication::quit,
                Qt::QueuedConnection);
        window.Start();
        exec();
    }
    SetBoxPresenter(nullptr);
    return 0;
}
