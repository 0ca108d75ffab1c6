// HelpWindow: Help > Orvane Help (F1), the manual in the program: the manual page's sections
// as HTML in a QTextBrowser, with the desktop's palette. One per main window, opened again
// where it was; window's thread only.
#pragma once

#include <QDialog>

class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT

  public:
    HelpWindow(const QString& html, QWidget* parent);
    QTextBrowser* browser() const { return m_browser; }

  private:
    QTextBrowser* m_browser;
};
