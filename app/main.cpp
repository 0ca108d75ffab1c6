#include <unistd.h>

#include <QtGlobal>
#include <cstdio>

#include "app/application.h"
#include "app/command_line.h"
#include "base/diag.h"
#include "platform/qt/x11_images.h"
#include "platform/session_bus.h"

namespace {

constexpr int kSessionBusAnswerMs = 1000;

// Qt's own warnings join the trace, so a normal run prints nothing. A fatal one (no display
// could be reached after all) ends the program with one line instead of an abort.
void QtMessageToTrace(QtMsgType type, const QMessageLogContext&, const QString& message) {
    Trace("Qt: %s\n", message.toLocal8Bit().constData());
    if (type != QtFatalMsg) return;
    // Qt's own words, first sentence only: the line stays one line.
    const QString reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr,
                 "orvane: cannot open the display (%s); run it in a desktop session or set "
                 "DISPLAY/WAYLAND_DISPLAY\n",
                 reason.toLocal8Bit().constData());
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine options;
    if (const int status = ParseCommandLine(argc - 1, argv + 1, options); status >= 0)
        return status;
    if (options.trace || TraceAskedByEnvironment()) SetTraceWriter(&TraceToStderr);
    if (!DisplayAvailable()) return 1;
    qInstallMessageHandler(&QtMessageToTrace);
    PreferCopiedX11Images();
    // Qt asks the session bus from the window thread (the global menu bar, accessibility) and
    // waits for its answer without a bound: a bus that accepts and never speaks would keep the
    // window from ever appearing. The menus are the window's own in any case.
    AvoidASilentSessionBus(kSessionBusAnswerMs);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    Application app(argc, argv);
    return app.Run(options);
}
