#include "ui/about_window.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "base/version.h"
#include "platform/qt/bitmaps.h"
#include "res/resource_ids.h"

namespace {

QLabel* Picture(int resource, QWidget* parent) {
    auto* label = new QLabel(parent);
    QPixmap pixmap;
    if (LoadBitmapResource(resource, pixmap)) label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* Line(const QString& text, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Orvane"));
    auto* lines = new QVBoxLayout;
    lines->addWidget(Line(QString::fromUtf8(kVersionTitle), this));
    lines->addWidget(Line(QString::fromUtf8(kVersionBuild), this));
    lines->addWidget(Line(tr("Copyright (C) 2026 The Orvane developers"), this));
    lines->addWidget(Line(tr("Built %1").arg(QStringLiteral(__DATE__)), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(Picture(IDR_MAINFRAME, this), 0, Qt::AlignTop);
    top->addLayout(lines, 1);
    top->addWidget(buttons, 0, Qt::AlignTop);

    auto* credits = new QGroupBox(tr("Credits"), this);
    credits->setAlignment(Qt::AlignHCenter);
    auto* inside = new QVBoxLayout(credits);
    for (const QString& text :
         {tr("Designed and built by the Orvane developers"),
          tr("Comments and Suggestions Welcome."),
          tr("Additional tools will be announced on the OPEN TOOLS web site."),
          tr("The author of this program would like to thank...")})
        inside->addWidget(Line(text, credits, Qt::AlignHCenter));
    inside->addWidget(Picture(IDB_WORDMARK1, credits));
    inside->addWidget(Line(QStringLiteral("www.open-tools.example"), credits, Qt::AlignHCenter));
    inside->addWidget(Line(tr("and ..."), credits, Qt::AlignHCenter));
    inside->addWidget(Picture(IDB_WORDMARK2, credits));
    inside->addWidget(Line(QStringLiteral("www.field-crew.example"), credits, Qt::AlignHCenter));
    inside->addWidget(Line(tr("for their suggestions and assistance during this project."), credits,
                           Qt::AlignHCenter));

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(credits);
    column->setSizeConstraint(QLayout::SetFixedSize);
}
