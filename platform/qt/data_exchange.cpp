/*
 * Fills controls from members or reads them back, depending on the pass's direction. A failed
 * check sets m_failed, which turns the Text and MaxChars steps after it into no-ops.
 */
#include "platform/qt/data_exchange.h"

#include <QLineEdit>
#include <QString>

#include "base/diag.h"
#include "base/message_box.h"

void DataExchange::Text(int id, std::string& value) {
    if (m_failed) return;
    m_lastControl = id;
    if (m_saveAndValidate) {
        value = m_dialog.GetDlgItemText(id);
    } else {
        m_dialog.SetDlgItemText(id, value.c_str());
    }
}

void DataExchange::MaxChars(const std::string& value, int maxChars) {
    if (m_failed) return;
    QWidget* control = m_dialog.GetDlgItem(m_lastControl);
    if (!m_saveAndValidate) {
        if (auto* line = qobject_cast<QLineEdit*>(control)) line->setMaxLength(maxChars);
        return;
    }
    // QString::size counts UTF-16 units, so a character beyond U+FFFF counts as two.
    if (QString::fromStdString(value).size() <= maxChars) return;
    MsgBox(nullptr, MB_OK, g_appName, "Please enter no more than %d characters.", maxChars);
    m_failed = true;
    m_dialog.GotoDlgCtrl(control);
}
