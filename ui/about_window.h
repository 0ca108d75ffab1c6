// AboutWindow, the About window: the icon beside the program's name, build, ownership and
// date lines with OK, and the "Credits" box with the two word marks. OK, Enter, Escape and the
// close box end it. Made, run modally and destroyed by each Help > About...; window's thread
// only.
#pragma once

#include <QDialog>

class AboutWindow : public QDialog {
    Q_OBJECT

  public:
    explicit AboutWindow(QWidget* parent);
};
