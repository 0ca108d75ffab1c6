#include "platform/qt/boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

bool OnGuiThread() {
    return QApplication::instance() != nullptr &&
           QThread::currentThread() == QApplication::instance()->thread();
}

QMessageBox::Icon IconOf(Box::Icon icon) {
    switch (icon) {
        case Box::Icon::kInformation:
            return QMessageBox::Information;
        case Box::Icon::kWarning:
            return QMessageBox::Warning;
        case Box::Icon::kQuestion:
            return QMessageBox::Question;
        case Box::Icon::kCritical:
            return QMessageBox::Critical;
        case Box::Icon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer RunMessageBox(const Box& box) {
    if (!OnGuiThread()) return BoxAnswer::kNone;
    // Over the window the user works in, as the desktop places a window's questions.
    QMessageBox dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(box.caption));
    dialog.setText(QString::fromStdString(box.text));
    dialog.setTextFormat(Qt::PlainText);
    dialog.setIcon(IconOf(box.icon));
    QPushButton* accept = dialog.addButton(
        box.acceptText.empty() ? QMessageBox::tr("OK") : QString::fromStdString(box.acceptText),
        QMessageBox::AcceptRole);
    QPushButton* reject = nullptr;
    if (!box.rejectText.empty())
        reject = dialog.addButton(QString::fromStdString(box.rejectText), QMessageBox::RejectRole);
    dialog.setDefaultButton(box.rejectIsDefault && reject != nullptr ? reject : accept);
    dialog.setEscapeButton(reject != nullptr ? reject : accept);
    dialog.exec();
    if (dialog.clickedButton() == accept) return BoxAnswer::kAccept;
    return reject != nullptr ? BoxAnswer::kReject : BoxAnswer::kAccept;
}

BoxAnswer QtBoxPresenter::ShowMessageBox(const Box& box) {
    if (OnGuiThread()) return RunMessageBox(box);
    QCoreApplication* app = QApplication::instance();
    if (app == nullptr || m_lateBoxPending.exchange(true)) return BoxAnswer::kNone;
    Box late = box;
    late.rejectText.clear();  // nobody waits for the answer
    QMetaObject::invokeMethod(
        app,
        [this, late] {
            RunMessageBox(late);
            m_lateBoxPending.store(false);
        },
        Qt::QueuedConnection);
    return BoxAnswer::kNone;
}
