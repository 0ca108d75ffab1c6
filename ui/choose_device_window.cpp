#include "ui/choose_device_window.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/diag.h"
#include "ui/boxes.h"

namespace {

QString Describe(const SerialDeviceInfo& device) {
    QString text = QString::fromStdString(device.path);
    QStringList about;
    for (const std::string* part : {&device.vendor, &device.model}) {
        if (!part->empty())
            about << QString::fromStdString(*part).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    if (!device.serial.empty())
        about << ChooseDeviceWindow::tr("serial %1").arg(QString::fromStdString(device.serial));
    if (!about.isEmpty()) text += QStringLiteral("  (%1)").arg(about.join(QStringLiteral(", ")));
    return text;
}

}  // namespace

ChooseDeviceWindow::ChooseDeviceWindow(SerialDeviceSource& devices, int port, QWidget* parent)
    : QDialog(parent), m_devices(devices) {
    setWindowTitle(tr("Orvane Choose Device"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Serial devices present:"), this));
    m_list = new QListWidget(this);
    m_list->setMinimumSize(480, 160);
    layout->addWidget(m_list);

    auto* form = new QFormLayout;
    m_otherPath = new QLineEdit(this);
    m_otherPath->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    form->addRow(tr("Other path..."), m_otherPath);
    // A typed path is the choice: the list's row no longer looks chosen.
    QObject::connect(m_otherPath, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty()) m_list->setCurrentRow(-1);
    });
    QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) m_otherPath->clear();
    });
    m_portBox = new QSpinBox(this);
    m_portBox->setRange(1, 255);
    m_portBox->setPrefix(QStringLiteral("COM"));
    m_portBox->setValue(port > 0 ? port : 1);
    form->addRow(tr("Open as:"), m_portBox);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    FillList();
    if (m_devices.EventFd() >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_devices.EventFd(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            m_devices.TakeEvents();
            FillList();
        });
    }
}

ChooseDeviceWindow::~ChooseDeviceWindow() = default;

void ChooseDeviceWindow::FillList() {
    const QListWidgetItem* current = m_list->currentItem();
    const std::string selected =
        current != nullptr ? m_shown[static_cast<std::size_t>(m_list->currentRow())].path : "";
    m_shown = m_devices.List();
    m_list->clear();
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        m_list->addItem(Describe(m_shown[i]));
        if (m_shown[i].path == selected || (selected.empty() && i == 0))
            m_list->setCurrentRow(static_cast<int>(i));
    }
}

void ChooseDeviceWindow::accept() {
    const int n = m_portBox->value();
    std::string target = m_otherPath->text().trimmed().toStdString();
    if (target.empty() && m_list->currentRow() >= 0)
        target = m_shown[static_cast<std::size_t>(m_list->currentRow())].path;
    if (target.empty() || target[0] != '/') {
        ShowMessage(tr("Choose a device, or give its full path (such as %1).")
                        .arg(QStringLiteral("/dev/pts/3")));
        return;
    }
    m_port = n;
    m_target = target;
    QDialog::accept();
}
