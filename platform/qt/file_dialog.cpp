#include "platform/qt/file_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "base/diag.h"
#include "base/message_box.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FileDialog", text); }

// What stands at `path` in words, when it is neither missing nor a regular file; else empty.
QString NonFileKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISFIFO(st.st_mode)) return Tr("a pipe");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Tr("a device");
    if (S_ISDIR(st.st_mode)) return Tr("a folder");
    if (S_ISSOCK(st.st_mode)) return Tr("a socket");
    return Tr("not a regular file");
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

Box AppBox(const QString& text) {
    Box box;
    box.caption = g_appName;
    box.text = text.toStdString();
    return box;
}

}  // namespace

std::string ChosenFilePath(const std::string& chosen, const std::string& defaultExtension,
                           std::string& refusal) {
    std::string path = chosen;
    const std::size_t nameStart = path.rfind('/') + 1;  // npos + 1 == 0
    if (!defaultExtension.empty() && path.find('.', nameStart) == std::string::npos &&
        !Exists(path)) {
        path.append(".").append(defaultExtension);
    }
    if (const QString kind = NonFileKind(path); !kind.isEmpty()) {
        refusal = Tr("Cannot use %1: it is %2, not a file.")
                      .arg(QString::fromStdString(path), kind)
                      .toStdString();
        return {};
    }
    return path;
}

bool ReplaceConfirmed(const std::string& path) {
    // Only a file is replaced; whoever writes refuses anything else in words of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    Box box = AppBox(
        Tr("%1 already exists.\nDo you want to replace it?").arg(QString::fromStdString(path)));
    box.icon = Box::Icon::kWarning;
    box.acceptText = Tr("&Replace").toStdString();
    box.rejectText = Tr("Cancel").toStdString();
    box.rejectIsDefault = true;
    return ShowBox(box) == BoxAnswer::kAccept;
}

bool QtFileDialogRunner::Run(const FileDialogOptions& options, std::string& path) {
    QFileDialog dialog(QApplication::activeWindow(), options.title);
    dialog.setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(options.save || !options.fileMustExist ? QFileDialog::AnyFile
                                                              : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.filter.isEmpty()) dialog.setNameFilter(options.filter);
    if (!options.folder.isEmpty()) {
        dialog.setDirectory(options.folder);
        // Qt's own dialog lists the folder by name, so a hidden one is one click away.
        QList<QUrl> places = dialog.sidebarUrls();
        places.prepend(QUrl::fromLocalFile(options.folder));
        dialog.setSidebarUrls(places);
    }
    // The default extension is added by ChosenFilePath, not by Qt, which would turn
    // /dev/full into /dev/full.pcap.
    QString offered = QString::fromStdString(path);
    if (!offered.isEmpty() && QFileInfo(offered).isRelative() && !options.folder.isEmpty())
        offered = QDir(options.folder).filePath(offered);
    for (;;) {
        if (!offered.isEmpty()) dialog.selectFile(offered);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return false;
        std::string refusal;
        const std::string file = ChosenFilePath(chosen.first().toStdString(),
                                                options.defaultExtension.toStdString(), refusal);
        if (!file.empty()) {
            path = file;
            return true;
        }
        ShowBox(AppBox(QString::fromStdString(refusal)));
        offered = chosen.first();
    }
}
