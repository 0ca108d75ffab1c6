#include <QtGlobal>

#include "app/command_line.h"
#include "app/orvapp.h"
#include "base/diag.h"

namespace {

// Qt's own warnings join the trace, so a normal run prints nothing.
void QtMessageToTrace(QtMsgType, const QMessageLogContext&, const QString& message) {
    Trace("Qt: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine options;
    int exitStatus = 0;
    if (!ParseCommandLine(argc, argv, options, exitStatus, stdout, stderr)) return exitStatus;
    if (options.trace || TraceAskedByEnvironment()) SetTraceWriter(&TraceToStderr);
    qInstallMessageHandler(&QtMessageToTrace);
    OrvApp app(argc, argv);
    app.InitInstance(options);
    return 0;
}
