#include "ui/label_editor.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLineEdit>

LabelEditor::LabelEditor(const QString& text, QWidget* parent)
    : QDialog(parent), m_field(new QLineEdit(this)) {
    setWindowTitle(tr("Orvane Label Editor"));
    m_field->setMaxLength(kLabelMaxChars);
    m_field->setText(text);
    m_field->setMinimumWidth(m_field->fontMetrics().averageCharWidth() * 32);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_field, 1, Qt::AlignTop);
    row->addWidget(buttons);
    setFixedHeight(sizeHint().height());
    m_field->selectAll();
    m_field->setFocus();
}

QString LabelEditor::text() const { return m_field->text(); }
