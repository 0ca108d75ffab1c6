/*
 * Builds a QMessageBox from UTF-8 text and turns its result into IDOK or IDCANCEL. On the GUI
 * thread the call blocks until the box closes. From another thread the strings are copied, the box
 * is posted to the application's event loop and the call returns 0.
 */
#include "platform/qt/boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

bool OnGuiThread() {
    return QApplication::instance() != nullptr &&
           QThread::currentThread() == QApplication::instance()->thread();
}

}  // namespace

int RunMessageBox(const char* text, const char* caption, unsigned type) {
    if (!OnGuiThread()) return 0;
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    box.setText(QString::fromUtf8(text != nullptr ? text : ""));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    // The low four bits of `type` hold the button set; a set other than MB_OKCANCEL gets a lone OK
    // button.
    const bool okCancel = (type & 0xF) == MB_OKCANCEL;
    box.setStandardButtons(okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    const int result = box.exec();
    if (result == QMessageBox::Ok) return IDOK;
    if (result == QMessageBox::Cancel) return IDCANCEL;
    return okCancel ? IDCANCEL : IDOK;  // closed through the caption: the escape answer
}

int QtBoxPresenter::ShowMessageBox(void* /*owner*/, const char* text, const char* caption,
                                   unsigned type) {
    if (OnGuiThread()) return RunMessageBox(text, caption, type);
    QCoreApplication* app = QApplication::instance();
    // exchange returns the old flag, so of several threads asking together one queues a box; the
    // others get 0 until that box closes.
    if (app == nullptr || m_lateBoxPending.exchange(true)) return 0;
    QMetaObject::invokeMethod(
        app,
        [this, text = QByteArray(text != nullptr ? text : ""),
         caption = QByteArray(caption != nullptr ? caption : "")] {
            RunMessageBox(text.constData(), caption.constData(), MB_OK);
            m_lateBoxPending.store(false);
        },
        Qt::QueuedConnection);
    return 0;
}
