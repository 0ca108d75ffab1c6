#include "ui/label_editor.h"

#include "platform/qt/data_exchange.h"
#include "res/templates.h"

LabelEditor::LabelEditor(QWidget* parent) : Dialog(FindDialogTemplate(IDD_LABEL_EDIT), parent) {}

void LabelEditor::DoDataExchange(DataExchange& exchange) {
    exchange.Text(IDC_LABEL_TEXT, m_label);
    exchange.MaxChars(m_label, kLabelMaxChars);
}

bool LabelEditor::OnInitDialog() {
    Dialog::OnInitDialog();
    // Focus with the whole text selected, so typing replaces the label.
    GotoDlgCtrl(GetDlgItem(IDC_LABEL_TEXT));
    return false;
}
