#include "platform/qt/boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

struct BoxCall {
    const char* text;
    const char* caption;
    unsigned type;
    int answer = 0;
};

void RunBoxCall(void* context) {
    auto* call = static_cast<BoxCall*>(context);
    call->answer = RunMessageBox(call->text, call->caption, call->type);
}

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
    if (m_uiCalls == nullptr) return 0;
    BoxCall call{text, caption, type};
    if (!m_uiCalls->Call(&RunBoxCall, &call)) return 0;
    return call.answer;
}
