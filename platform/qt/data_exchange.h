// Dialog data exchange: moves values between a dialog's controls and its members, in one
// direction per pass, and validates on the way out. Made by Dialog::UpdateData for one pass of
// DoDataExchange; window's thread only.
#pragma once

#include <string>

#include "platform/qt/dialog.h"

class DataExchange {
  public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : m_dialog(dialog), m_saveAndValidate(saveAndValidate) {}

    bool saveAndValidate() const { return m_saveAndValidate; }
    bool failed() const { return m_failed; }

    // Attaches `member` to control `id` the first time; later passes leave it alone.
    template <class Widget>
    void Control(int id, Widget*& member) {
        if (member == nullptr) member = qobject_cast<Widget*>(m_dialog.GetDlgItem(id));
    }
    // The control's text to or from `value`.
    void Text(int id, std::string& value);
    // For the control of the last Text: on the way in its input limit, on the way out a check
    // with the platform's message "Please enter no more than %1 characters.".
    void MaxChars(const std::string& value, int maxChars);

  private:
    Dialog& m_dialog;
    const bool m_saveAndValidate;
    bool m_failed = false;
    int m_lastControl = 0;
};
