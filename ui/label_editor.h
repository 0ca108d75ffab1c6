// LabelEditor, the label editor: one text field holding a label's text (at most 128
// characters, wholly selected, so typing replaces it), OK and Cancel. Made, run modally and
// destroyed for one rename; window's thread only.
#pragma once

#include <QDialog>

class QLineEdit;

inline constexpr int kLabelMaxChars = 128;

class LabelEditor : public QDialog {
    Q_OBJECT

  public:
    LabelEditor(const QString& text, QWidget* parent);

    QString text() const;
    QLineEdit* field() const { return m_field; }

  private:
    QLineEdit* m_field;
};
