#include "ui/boxes.h"

#include "base/diag.h"
#include "base/message_box.h"

namespace {

Box AppBox(const QString& text, Box::Icon icon) {
    Box box;
    box.caption = g_appName;
    box.text = text.toStdString();
    box.icon = icon;
    return box;
}

}  // namespace

void ShowMessage(const QString& text) { ShowBox(AppBox(text, Box::Icon::kNone)); }

void ShowError(int error, const QString& text) {
    ShowBox(
        AppBox(QString::fromStdString(WithErrorText(text.toStdString(), error)), Box::Icon::kNone));
}

bool Ask(const QString& text, const QString& accept, const QString& reject, bool rejectIsDefault) {
    Box box = AppBox(text, Box::Icon::kNone);
    box.acceptText = accept.toStdString();
    box.rejectText = reject.toStdString();
    box.rejectIsDefault = rejectIsDefault;
    return ShowBox(box) == BoxAnswer::kAccept;
}
