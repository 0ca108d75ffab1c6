#include "ui/help_window.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QTextBrowser>

HelpWindow::HelpWindow(const QString& html, QWidget* parent)
    : QDialog(parent), m_browser(new QTextBrowser(this)) {
    setWindowTitle(tr("Orvane Help"));
    // A window of its own beside the dashboard, not a question in front of it.
    setWindowFlag(Qt::Window);
    setModal(false);
    m_browser->setOpenExternalLinks(true);
    m_browser->setHtml(html);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_browser, 1);
    column->addWidget(buttons);
    resize(m_browser->fontMetrics().averageCharWidth() * 90,
           m_browser->fontMetrics().lineSpacing() * 36);
}
