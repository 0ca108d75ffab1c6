#include "ui/playback_failure_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "base/diag.h"

QMessageBox* ShowPlaybackFailureBox(QWidget* parent, const QString& fileName, const QString& why,
                                    std::function<void()> backToLive) {
    auto* box = new QMessageBox(
        QMessageBox::Warning, QString::fromUtf8(g_appName),
        QCoreApplication::translate("PlaybackFailure", "%1 stopped playing.").arg(fileName),
        QMessageBox::NoButton, parent);
    // The player's words ("reading FILE failed: the file changed") as a sentence.
    QString sentence = why;
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    box->setInformativeText(sentence + QLatin1Char('.'));
    QPushButton* live = box->addButton(
        QCoreApplication::translate("PlaybackFailure", "Back to Live"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Close);
    box->setDefaultButton(live);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [live, backToLive = std::move(backToLive)](QAbstractButton* button) {
                         if (button == live) backToLive();
                     });
    box->open();
    return box;
}
