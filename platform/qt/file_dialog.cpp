#include "platform/qt/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "base/diag.h"
#include "base/message_box.h"

std::string QtNameFilters(const char* filter) {
    if (filter == nullptr) return {};
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;  // the closing "||"
        QString name = parts[i];
        const int open = name.indexOf(QLatin1Char('('));
        if (open >= 0) name = name.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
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
    if (options.defaultExtension != nullptr)
        dialog.setDefaultSuffix(QString::fromUtf8(options.defaultExtension));
    if (!path.empty()) dialog.selectFile(QString::fromStdString(path));
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return IDCANCEL;
    path = chosen.first().toStdString();
    return IDOK;
}
