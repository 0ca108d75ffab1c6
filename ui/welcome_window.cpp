#include "ui/welcome_window.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <string>

#include "platform/qt/data_exchange.h"
#include "res/templates.h"
#include "session/user_settings.h"
#include "ui/product_note.h"

WelcomeWindow::WelcomeWindow(QWidget* parent) : Dialog(FindDialogTemplate(IDD_WELCOME), parent) {}

WelcomeWindow::~WelcomeWindow() = default;

void WelcomeWindow::DoDataExchange(DataExchange& exchange) {
    exchange.Control(IDC_DONTSHOW_CHECK, m_dontShowCheck);
    exchange.Control(IDC_INFO_EDIT, m_infoEdit);
}

bool WelcomeWindow::OnInitDialog() {
    Dialog::OnInitDialog();
    const std::string note = JoinBlurbText();
    // Through the dialog's text setter, which turns the note's CRLF line ends into the
    // field's line breaks.
    SetDlgItemText(IDC_INFO_EDIT, note.c_str());
    if (m_dontShowCheck != nullptr) {
        // The template creates the box hidden and disabled; shown, it is the one way for the
        // user to keep this window from opening at every start.
        m_dontShowCheck->setVisible(true);
        m_dontShowCheck->setEnabled(true);
        if (WelcomeDontShowAtInit()) m_dontShowCheck->setChecked(true);
    }
    return true;
}

// The message map: the check box's click is the only notification handled here.
void WelcomeWindow::OnCommand(unsigned id) {
    if (id == IDC_DONTSHOW_CHECK) OnDontShowClicked();
}

void WelcomeWindow::OnDontShowClicked() {
    WelcomeDontShowClicked(m_dontShowCheck != nullptr && m_dontShowCheck->isChecked());
}
