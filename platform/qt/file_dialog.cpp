/*
 * Runs the file dialog until the user cancels or picks a usable path. Run turns the filter into
 * Qt's form with QtNameFilters and passes each pick through ChosenFilePath, which completes the
 * name and checks what stands there. After a refusal it shows the reason and opens the dialog
 * again. The caller's path changes only on acceptance.
 */
#include "platform/qt/file_dialog.h"

#include <sys/stat.h>

#include <QFileDialog>
#include <QStringList>

#include "base/diag.h"
#include "base/message_box.h"

namespace {

// What stands at `path` in words, when it is neither missing nor a regular file; else null.
const char* NonFileKind(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one. A failed stat counts
    // as nothing being there.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ChosenFilePath(const std::string& chosen, const char* defaultExtension,
                           std::string& refusal) {
    std::string path = chosen;
    const std::size_t nameStart = path.rfind('/') + 1;  // npos + 1 == 0
    // The search for a dot starts after the last slash, so folder names do not count: with "pcap",
    // a new "/a.b/log" becomes "/a.b/log.pcap", while "log.txt" stays.
    if (defaultExtension != nullptr && *defaultExtension != '\0' &&
        path.find('.', nameStart) == std::string::npos && !Exists(path)) {
        path.append(".").append(defaultExtension);
    }
    // The check follows the extension, because the completed name may itself be that of a folder
    // or device.
    if (const char* kind = NonFileKind(path)) {
        refusal = "Cannot use " + path + ": it is " + kind + ", not a file.";
        return {};
    }
    return path;
}

std::string QtNameFilters(const char* filter) {
    if (filter == nullptr) return {};
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, and a name without a pattern is dropped. "Text
    // (*.a;*.b)|*.a;*.b||" gives "Text (*.a *.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;  // the closing "||"
        QString name = parts[i];
        const int open = name.indexOf(QLatin1Char('('));
        // Qt reads the patterns from the brackets, so the name's own bracketed part is cut off
        // before the real patterns are added.
        if (open >= 0) name = name.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            // As a wildcard, *.* would match only names that contain a dot.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;")).toStdString();
}

int QtFileDialogRunner::Run(const FileDialogOptions& options, std::string& path) {
    QFileDialog dialog(nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(options.save || !options.fileMustExist ? QFileDialog::AnyFile
                                                              : QFileDialog::ExistingFile);
    // Saving over an existing settings file is the normal case and asks nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const std::string filters = QtNameFilters(options.filter);
    if (!filters.empty()) dialog.setNameFilter(QString::fromStdString(filters));
    // The default extension is added by ChosenFilePath, not by Qt, which would turn
    // /dev/full into /dev/full.pcap.
    QString offered = QString::fromStdString(path);
    for (;;) {
        if (!offered.isEmpty()) dialog.selectFile(offered);
        if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return IDCANCEL;
        std::string refusal;
        const std::string file =
            ChosenFilePath(chosen.first().toStdString(), options.defaultExtension, refusal);
        if (!file.empty()) {
            path = file;
            return IDOK;
        }
        MsgBox(nullptr, MB_OK, g_appName, "%s", refusal.c_str());
        // The name is offered as it was picked, without an added extension, so the user can
        // correct it.
        offered = chosen.first();
    }
}
