// LabelEditor, the label editor: one text field holding a label's text, OK and Cancel. Made,
// run modally and destroyed by one double-click of the main window; window's thread only.
#pragma once

#include <string>

#include "platform/qt/dialog.h"
#include "res/resource_ids.h"

inline constexpr int kLabelMaxChars = 128;

class LabelEditor : public Dialog {
  public:
    explicit LabelEditor(QWidget* parent = nullptr);

    std::string m_label;  // in: the label's text; out after OK: the new text

  protected:
    void DoDataExchange(DataExchange& exchange) override;
    bool OnInitDialog() override;
};
