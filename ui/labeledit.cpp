#include "ui/labeledit.h"

#include "platform/qt/data_exchange.h"
#include "res/templates.h"

LabelEditDlg::LabelEditDlg(QWidget* parent) : Dialog(FindDialogTemplate(IDD_LABEL_EDIT), parent) {}

void LabelEditDlg::DoDataExchange(DataExchange& exchange) {
    exchange.Text(IDC_LABEL_TEXT, m_label);
    exchange.MaxChars(m_label, kLabelMaxChars);
}

bool LabelEditDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // Focus with the whole text selected, so typing replaces the label.
    GotoDlgCtrl(GetDlgItem(IDC_LABEL_TEXT));
    return false;
}
