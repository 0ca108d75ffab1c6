#include "ui/labeledit.h"

#include "platform/ui/data_exchange.h"

LabelEditDlg::LabelEditDlg(QWidget* parent) : Dialog(IDD_LABEL_EDIT, parent) {}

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
