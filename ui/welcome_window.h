// WelcomeWindow, the product-information window: the product note in a read-only scrolling
// field, a "Don't show on start-up" check box kept in the preferences, and "Dismiss". Each
// showing, at start-up or from Help > Product/Upgrade Info..., makes one on the caller's stack,
// runs it modally and destroys it. Window's thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

class WelcomeWindow : public QDialog {
    Q_OBJECT

  public:
    explicit WelcomeWindow(QWidget* parent);

    // The welcome choice: true when the window is to open at start-up (the preference
    // "DontShowWelcomeVersion" is missing or below 2).
    static bool OpensAtStartup();

    QCheckBox* dontShowBox() const { return m_dontShow; }
    QPlainTextEdit* noteField() const { return m_note; }

  private:
    QCheckBox* m_dontShow;
    QPlainTextEdit* m_note;
};
