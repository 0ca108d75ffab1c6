#include "platform/qt/app_colors.h"

#include <QApplication>
#include <QPalette>

void SetDialogColors(const QColor& background, const QColor& text) {
    const QPalette system = QApplication::palette();
    QPalette dialogs = system;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dialogs.setColor(group, QPalette::Window, background);
        dialogs.setColor(group, QPalette::WindowText, text);
    }
    QApplication::setPalette(dialogs);
    // Only dialogs take the colours; menus, editable fields and buttons look as usual. Spin
    // boxes and combo boxes draw their arrows in the window's text colour on their own face,
    // which the dark colours would make white on white.
    for (const char* widget : {"QMenuBar", "QMenu", "QPushButton", "QAbstractSpinBox", "QComboBox"})
        QApplication::setPalette(system, widget);
}
