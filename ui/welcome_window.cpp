#include "ui/welcome_window.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "settings/preferences.h"
#include "ui/product_note.h"

namespace {

// 2 or more: not at start-up (the check box checked); 1 once it was unchecked.
constexpr int kDontShow = 2;

}  // namespace

bool WelcomeWindow::OpensAtStartup() {
    const std::optional<int> value = IntPreference(preference::kDontShowWelcome);
    return !value || *value < kDontShow;
}

WelcomeWindow::WelcomeWindow(QWidget* parent)
    : QDialog(parent), m_dontShow(new QCheckBox(this)), m_note(new QPlainTextEdit(this)) {
    setWindowTitle(tr("Welcome to Orvane -- Product/Upgrade Information"));
    m_note->setReadOnly(true);
    m_note->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_note->setPlainText(ProductNoteText());
    m_note->setMinimumSize(m_note->fontMetrics().averageCharWidth() * 72,
                           m_note->fontMetrics().lineSpacing() * 24);
    m_dontShow->setText(tr("Don't show on start-up"));
    const std::optional<int> value = IntPreference(preference::kDontShowWelcome);
    m_dontShow->setChecked(value && *value >= kDontShow);
    connect(m_dontShow, &QCheckBox::clicked, this, [](bool checked) {
        SetIntPreference(preference::kDontShowWelcome, checked ? kDontShow : 1);
    });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* dismiss = buttons->addButton(tr("Dismiss"), QDialogButtonBox::AcceptRole);
    dismiss->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_note, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_dontShow);
    row->addStretch(1);
    row->addWidget(buttons);
    column->addLayout(row);
    dismiss->setFocus();
}
